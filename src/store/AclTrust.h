// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/FileTrust.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

// FileTrust's rule on Windows, where a file's safety is in its owner and its access control list rather than in a
// mode: a file or folder that Everyone, Users, Authenticated Users or any other account may write counts as written
// by others. The owners trusted are the operator, Administrators, SYSTEM and TrustedInstaller (on Linux: the
// operator and root). For the folders above a file only the rights that let another account take away, replace or
// rename what lies in them, or change who may, count: C:\ lets every signed-in account make folders in it, and
// that alone must not put every file out of trust. A database's own folder counts the making of files too, since
// SQLite makes its journal beside it. The decision is plain C++ over a list of entries, so that it is tested on any
// system; reading a file's list is Windows code (store/win/).
namespace AclTrust {

// Whom an entry names: the trusted owners, the groups every other account belongs to, or anyone else.
enum class Who { Operator, Administrators, System, TrustedInstaller, Everyone, Users, AuthenticatedUsers, Other };

// The access rights as Windows numbers them (winnt.h), for files and folders.
namespace Right {
constexpr quint32 WriteData = 0x2;  // FILE_WRITE_DATA; on a folder FILE_ADD_FILE
constexpr quint32 AppendData = 0x4; // FILE_APPEND_DATA; on a folder FILE_ADD_SUBDIRECTORY
constexpr quint32 AddFile = WriteData;
constexpr quint32 AddSubfolder = AppendData;
constexpr quint32 DeleteChild = 0x40;          // FILE_DELETE_CHILD
constexpr quint32 Delete = 0x10000;            // DELETE
constexpr quint32 WriteDac = 0x40000;          // WRITE_DAC
constexpr quint32 WriteOwner = 0x80000;        // WRITE_OWNER
constexpr quint32 AllFile = 0x1f01ff;          // FILE_ALL_ACCESS
constexpr quint32 GenericWriteFile = 0x120116; // FILE_GENERIC_WRITE
constexpr quint32 GenericAll = 0x10000000;
constexpr quint32 GenericWrite = 0x40000000;
} // namespace Right

struct Ace {
    Who who = Who::Other;
    bool allow = true; // an allowing entry; false: a denying one
    quint32 mask = 0;
    bool inheritOnly = false; // for what is made inside the folder later, not for the folder itself
};

// A file's or folder's owner and access list; no list at all (a "null DACL") gives everyone every right.
struct Security {
    Who owner = Who::Other;
    std::optional<std::vector<Ace>> dacl;
};

// What the object is to the file being judged, which decides the rights that count.
enum class Role {
    File,           // the file itself: writing it, and taking it away
    Folder,         // a folder above the file: taking away, replacing or renaming what lies in it
    DatabaseFolder, // the folder a database is (or will be) in: the same, and making files in it
};
quint32 rightsThatCount(Role role);

bool trustedOwner(Who owner);

// Of `rights`, those that some account other than the trusted ones is given by the list. Entries are read in
// order, as Windows reads them: a right denied to Everyone before it is allowed is denied to every account; a
// right denied to one group or account only is still open to those outside it.
quint32 othersMay(const Security& security, quint32 rights);

// Reads an object's security; nothing when it can't be read (which can't be vouched for).
using Reader = std::function<std::optional<Security>(const QString& path)>;

// A file (absolute, links resolved, '/' separators) and every folder above it, up to the drive's root.
FileTrust::Finding examineFile(const QString& file, FileTrust::Kind kind, const Reader& read);
// A folder in which a database will be made, and every folder above it.
FileTrust::Finding examineFolder(const QString& folder, const Reader& read);

// The folder that holds this one; the path itself at a root ("C:/", "//server/share", "/").
QString parentFolder(const QString& path);

} // namespace AclTrust
