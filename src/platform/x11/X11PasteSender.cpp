// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/x11/X11PasteSender.h"

#include <QGuiApplication>
#include <QSet>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

// A window manager puts frames and the like between a window and the root; more levels than this are no desktop's.
constexpr int deepestWindow = 64;

} // namespace

std::unique_ptr<X11PasteSender> X11PasteSender::create() {
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    // The display Qt was started on, also when it was given on the command line rather than in DISPLAY.
    const QByteArray name = x11->display() ? QByteArray(DisplayString(x11->display())) : qgetenv("DISPLAY");
    // Asked on Qt's connection: a connection of our own just for this question would cost the window's start more
    // than anything else here (a few milliseconds while the server is busy mapping windows).
    static constexpr char xtest[] = "XTEST";
    const ReplyPtr<xcb_query_extension_reply_t> extension(
        xcb_query_extension_reply(connection, xcb_query_extension(connection, sizeof xtest - 1, xtest), nullptr));
    if (!extension || !extension->present)
        return nullptr;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    return std::unique_ptr<X11PasteSender>(new X11PasteSender(connection, root, name));
}

X11PasteSender::X11PasteSender(xcb_connection_t* connection, xcb_window_t root, QByteArray displayName)
    : m_connection(connection)
    , m_root(root)
    , m_displayName(std::move(displayName)) {}

bool X11PasteSender::ctrlOrAltHeld() {
    const ReplyPtr<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    // Not knowing counts as held: nothing is sent into a chord the operator may still be pressing.
    // Alt is Mod1, as the global key's grab takes it.
    return !reply || (reply->mask & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) != 0;
}

bool X11PasteSender::focusIsOurs() {
    const ReplyPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!focus)
        return true; // unknown: better no paste than one into our own window
    QSet<xcb_window_t> ours;
    for (const QWindow* window : QGuiApplication::allWindows())
        if (window->handle()) // only windows the server knows; asking for the id of another would make one
            ours.insert(static_cast<xcb_window_t>(window->winId()));
    // The focus may be on a window inside one of ours, or on one of ours inside a frame.
    xcb_window_t window = focus->focus;
    for (int depth = 0;
         depth < deepestWindow && window != XCB_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT && window != m_root;
         ++depth) {
        if (ours.contains(window))
            return true;
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr));
        if (!tree)
            return false; // the window went away meanwhile: none of ours, which are all still there
        window = tree->parent;
    }
    return false;
}

bool X11PasteSender::sendPaste() {
    const DisplayPtr display(XOpenDisplay(m_displayName.constData()));
    if (!display)
        return false;
    const KeyCode control = XKeysymToKeycode(display.get(), XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display.get(), XK_v);
    if (!control || !v)
        return false;
    bool sent = XTestFakeKeyEvent(display.get(), control, True, CurrentTime);
    sent = XTestFakeKeyEvent(display.get(), v, True, CurrentTime) && sent;
    sent = XTestFakeKeyEvent(display.get(), v, False, CurrentTime) && sent;
    sent = XTestFakeKeyEvent(display.get(), control, False, CurrentTime) && sent;
    XSync(display.get(), False);
    return sent;
}
