// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Every text the operator sees, in one place, so tests can hold the window against them.
// Header-only and widget-free: the core library's commands use it too.

#include <QList>
#include <QString>
#include <QStringList>

namespace Texts {

// Passed to QApplication::setApplicationName in main before any window exists; windowCaption below
// is the same name with a version appended, so the two must change together.
inline const QString appTitle = QStringLiteral("Marvolen工具");
inline const QString windowCaption = QStringLiteral("Marvolen工具 v1.3");

// Menus
inline const QString menuFile = QStringLiteral("文件(&F)");
// The letter after "&" becomes the Alt-key mnemonic that Qt underlines; it need not match the
// Chinese word, so Settings uses M and Help uses Z.
inline const QString menuSettings = QStringLiteral("设置(&M)");
inline const QString menuHelp = QStringLiteral("帮助(&Z)");
// A plain text item of dashes, not a Qt separator, so it takes the same height and font as the
// other items.
inline const QString divider = QStringLiteral("----------------------");
// Both import items carry mnemonics; within one menu a repeated letter would make Alt cycle
// between items instead of triggering one.
inline const QString itemReportImport = QStringLiteral("报表全选复制后导入数据(&V)");
inline const QString itemAreaImport = QStringLiteral("从服务器导入变台数据(&L)");
inline const QString itemExit = QStringLiteral("退出软件(&Q)");
inline const QString itemSettings = QStringLiteral("主要设置(&S)");
inline const QString itemClear = QStringLiteral("清空所有数据(&D)");
inline const QString itemBrief = QStringLiteral("简要说明(&H)");
inline const QString itemAboutSoftware = QStringLiteral("关于软件");
inline const QString itemAboutAuthor = QStringLiteral("关于作者");
// Our own commands, beyond the original menus.
inline const QString itemFind = QStringLiteral("查找用户(&F)");
inline const QString itemFindNext = QStringLiteral("查找下一个(&N)");
// The item's caption alone; globalKeyNotPossible is a separate full-width-parenthesised note, to
// be appended where the desktop can't grab a global key.
inline const QString itemGlobalKey = QStringLiteral("全局快捷键复制下一项");
inline const QString globalKeyNotPossible = QStringLiteral("（当前桌面不支持）");
// The three tooltips below explain why this item stays off: it needs the global key first, a
// desktop that lets the program press keys, and XTEST on X.
inline const QString itemPasteAfterCopy = QStringLiteral("复制后自动粘贴");
// The paste item's tooltip while it can't be switched on.
inline const QString pasteNeedsGlobalKey = QStringLiteral("请先开启“全局快捷键复制下一项”，再开启自动粘贴。");
inline const QString pasteNotOnThisDesktop = QStringLiteral("当前桌面不允许程序代为按键，无法自动粘贴。");
inline const QString pasteNoXTest = QStringLiteral("X服务器没有XTEST扩展，程序无法代为按键，无法自动粘贴。");

// Main window controls
inline const QString previousPage = QStringLiteral("<< 上页");
// The arrows are part of the captions, so tests comparing button text must include them and their
// spacing.
inline const QString nextPage = QStringLiteral("下页 >>");
// The counter's text before any page is known: zero pages, zero records.
inline const QString emptyCounter = QStringLiteral("共0页 0条记录");

// The captions of the standard buttons, for where Qt's own Chinese translation is not installed.
inline const QString buttonYes = QStringLiteral("是(&Y)");
// Yes and No carry mnemonics like Qt's own translated buttons; OK and Cancel below have none.
inline const QString buttonNo = QStringLiteral("否(&N)");
inline const QString buttonOk = QStringLiteral("确定");
inline const QString buttonCancel = QStringLiteral("取消");

// Exit
inline const QString exitQuestion = QStringLiteral("您确定要退出Marvolen软件吗？");
// Title for the exit question, whose Yes/No box (Dialogs::ask) defaults to Yes and answers No on
// Escape.
inline const QString exitTitle = QStringLiteral("是否退出软件");

// Clearing
inline const QString clearQuestion = QStringLiteral("确定要清空数据?");
// Paired with clearQuestion as text and title of one ask; cleared is the tell that follows a Yes.
inline const QString clearTitle = QStringLiteral("是否要清空数据");
// The exclamation mark is ASCII, as the question's question mark is.
inline const QString cleared = QStringLiteral("数据已清空!");

// Help and about: a heading line, CR LF, then the body; no line break at the end.
inline const QString crlf = QStringLiteral("\r\n");
// Built by concatenation at static initialisation: the heading padded with three spaces each side,
// then crlf between items and none after the last item.
inline const QString briefInstructions =
    QStringLiteral("   简要说明   ") + crlf +
    QStringLiteral("1、把WPS打开的excel报表全选并复制，然后在本软件先导入，必要时先清空以前的数据。"
                   "表头必须有用户编号、用户名称、资产编号、用户地址、经度、纬度（经纬度是非加偏移坐标）..") +
    crlf + QStringLiteral("2、点击数据即可复制到剪贴板，在需要粘贴的地方点出光标直接粘贴CTRL+V即可。") + crlf +
    QStringLiteral("3、数据保存在独立数据库中，如果关闭软件，所在的页数及记录在下次启动软件时可以恢复显示。") + crlf +
    QStringLiteral("4、软件窗口默认在最顶上，不会被其它窗口盖住，方便操作。") + crlf +
    QStringLiteral("5、鼠标箭头在用户编号上悬停显示资产编号，在用户名称上悬念显示地址信息。");
// Only the heading and crlf, so the body is empty and the box shows the heading line alone.
inline const QString aboutSoftware = QStringLiteral("   关于软件   ") + crlf;
// Same layout as aboutSoftware, heading plus crlf, then one body line.
inline const QString aboutAuthor =
    QStringLiteral("   关于作者   ") + crlf + QStringLiteral("作者：Marvolen开发组（0000-0000000）");

// Report import
inline const QString reportNoText = QStringLiteral("请先打开报表，CTRL+A全选，然后CTRL+C复制，再执行导入程序...");
// The character limit is written into the text, not taken from a constant, so changing the
// import's limit means changing this message too.
inline const QString reportTooLarge =
    QStringLiteral("剪贴板中的内容太大（超过5000万个字符），无法导入。请把报表分成几部分，分别复制后再导入。");
// Names the six header columns in the same order as briefInstructions item 1; keep the two lists
// in step.
inline const QString reportBadHeader = QStringLiteral(
    "错误，表头不符合导入要求，复制的报表内容，表头必须有用户编号、用户名称、资产编号、用户地址、经度、纬度"
    "（经纬度是非加偏移坐标）....");
// Example: stored 1234 gives the first part, then "1234" with no digit grouping (QString::number),
// then the second part.
inline QString reportDeleteQuestion(qint64 stored) {
    return QStringLiteral("注意，Marvolen工具当前数据库里已有记录") + QString::number(stored) +
           QStringLiteral("条，您是否需要全部删除再重新导入数据，数据删除后无法恢复");
}
// Title of the ask built from reportDeleteQuestion.
inline const QString reportDeleteTitle = QStringLiteral("是否删除全部数据再导入");
// Starts with " - " because it is appended to the window's title while the import runs, through
// ImportWindow::setTitle.
inline const QString reportProgressSuffix = QStringLiteral(" - 正在导入数据..");
// No closing punctuation: reportNotStored, the uneven-lines note and the coordinate lines may
// follow it.
inline QString reportDone(qint64 count) {
    return QStringLiteral("导入执行完成，共导入数据") + QString::number(count);
}
// Our own addition to the final message, with the database's reason behind it.
inline QString reportNotStored(qint64 lines) {
    // Ends with a colon so that the database's reason can be appended directly after it.
    return QStringLiteral("其中") + QString::number(lines) + QStringLiteral("条数据未能保存：");
}
// The store failed part way, and writing the lines again did not get past it: the lines stored are the first ones.
inline QString reportStoppedByStore(qint64 lines, qint64 stored, qint64 notStored) {
    // The three numbers are taken as given, not derived: for 1000 lines with 600 stored the caller
    // passes 400 as notStored.
    return QStringLiteral("导入提前停止！共") + QString::number(lines) + QStringLiteral("条数据，已保存") +
           QString::number(stored) + QStringLiteral("条，其余") + QString::number(notStored) +
           QStringLiteral("条未能保存：");
}
// Lines whose cells don't line up with the header's: a line break or TAB typed inside a cell splits it.
inline QString reportUnevenLines(qint64 lines, const QList<qint64>& first, bool more) {
    // first holds the line numbers to name and lines is the total; more chooses the "and others"
    // ending since first may be cut short.
    QStringList numbers;
    for (const qint64 number : first)
        numbers << QString::number(number);
    return QStringLiteral("其中") + QString::number(lines) + QStringLiteral("行的单元格数与表头行不同（第") +
           numbers.join(QStringLiteral("、")) + (more ? QStringLiteral("行等") : QStringLiteral("行")) +
           QStringLiteral("），可能是单元格内有换行或制表符，请核对这些行的数据。");
}
// Either import: users the page box can't reach.
inline QString usersBeyondLastPage(qint64 users, qint64 reachable) {
    // Computes the hidden count itself: users 330000 with reachable 327670 (32767 pages of ten)
    // gives 2330; users below reachable would print a negative number.
    return QStringLiteral("注意：本地现有") + QString::number(users) + QStringLiteral("户，翻页最多只能显示前") +
           QString::number(reachable) + QStringLiteral("户，其后的") + QString::number(users - reachable) +
           QStringLiteral("户无法翻页查看。");
}
// Either import: stored users whose longitude or latitude can't be right, one line per kind, the first few user
// numbers named. They were stored as they came.
inline const QString coordinatesEmpty = QStringLiteral("经度或纬度为空");
// Each coordinates text is the what argument of coordinatesLine, so it reads after "…户的" and
// before the parenthesised user numbers.
inline const QString coordinatesNotNumber =
    QStringLiteral("经度或纬度不是数字（只能由半角数字和小数点组成，可带正负号，前后不能有空格）");
// Only a suspicion, worded as "may be swapped"; the users were stored as they came.
inline const QString coordinatesSwapped = QStringLiteral("经度和纬度可能填反了");
// The bounds printed here are literals in the text; a change to the range check elsewhere must be
// mirrored here by hand.
inline const QString coordinatesOutside = QStringLiteral("经纬度超出中国范围（经度73～136，纬度3～54）");
// Stands in the numbers list for a user whose user number cell was empty, so the list never has a
// blank entry.
inline const QString coordinatesNoUserNumber = QStringLiteral("（空）");
// Example: what coordinatesEmpty, users 4, first {"A1","B2"}, more true gives
// "其中4户的经度或纬度为空（用户编号：A1、B2等），请核对。"
inline QString coordinatesLine(const QString& what, qint64 users, const QStringList& first, bool more) {
    return QStringLiteral("其中") + QString::number(users) + QStringLiteral("户的") + what +
           QStringLiteral("（用户编号：") + first.join(QStringLiteral("、")) +
           (more ? QStringLiteral("等") : QString()) + QStringLiteral("），请核对。");
}
// Short title with the count, for the box that shows reportDone.
inline QString reportDoneTitle(qint64 count) {
    return QStringLiteral("导入") + QString::number(count);
}

// Area-server import
inline const QString areaPrompt =
    QStringLiteral("请粘贴准确的台区名称，以导入此台区有定位的用户数据，仅限Kestrava局内网使用此导入功能......");
// Title of the input box whose prompt is areaPrompt; an empty answer means cancel
// (Dialogs::input).
inline const QString areaPromptTitle = QStringLiteral("输入需要导入的台区名称");
inline const QString areaDeleteQuestion = QStringLiteral("是否要先清空本地已有数据？清空后不可恢复");
// Together with areaDeleteQuestion for the ask before an area import; the question warns that
// clearing can't be undone.
inline const QString areaDeleteTitle = QStringLiteral("是否清空本地数据?");
// The area name is put inside 【】 brackets, as in areaDone, areaStoppedEarly and
// areaStoppedByStore.
inline QString areaNotFound(const QString& area) {
    return QStringLiteral("服务器上没有找到台区【") + area + QStringLiteral("】的数据...");
}
inline QString areaDoneTitle(qint64 count) {
    return QStringLiteral("导入用户:") + QString::number(count);
}
// The count is appended after a colon with nothing after it.
inline QString areaDone(const QString& area, qint64 count) {
    return QStringLiteral("已成功从【服务器】下载【") + area + QStringLiteral("】用户定位数据到本地！户数:") +
           QString::number(count);
}

// Area-server import: messages of our own, for failures the operator must hear about. No password appears in any.
inline QString areaSettingsMissing(const QString& path) {
    // Every settings-file message names the path so the administrator knows which of the searched
    // files is meant.
    return QStringLiteral("找不到服务器设置文件") + path + QStringLiteral("，请联系管理员配置后再导入。");
}
inline QString areaSettingsUnreadable(const QString& path) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("无法读取或格式有误，请联系管理员。");
}
inline QString areaSettingsNotUtf8(const QString& path) {
    return QStringLiteral("服务器设置文件") + path +
           QStringLiteral("不是UTF-8编码的文本，无法按原样读取。请联系管理员将它另存为UTF-8编码。");
}
// line is printed as given; the text treats it as a human line number and says a line must be
// key=value, a [section] or a ; or # comment.
inline QString areaSettingsBadLine(const QString& path, int line) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("第") + QString::number(line) +
           QStringLiteral("行既不是“键=值”，也不是[节]或注释（以;或#开头的行），无法读取。请联系管理员。");
}
// The text states that [server] is the only section allowed.
inline QString areaSettingsOtherSection(const QString& path, const QString& section) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中有无法识别的节[") + section +
           QStringLiteral("]，此文件只能有[server]一节。请联系管理员。");
}
inline QString areaSettingsRepeatedSection(const QString& path) {
    return QStringLiteral("服务器设置文件") + path +
           QStringLiteral("中有不止一个[server]节，无法确定使用哪一个。请联系管理员。");
}
// For a key met before any [server] header.
inline QString areaSettingsKeyOutsideSection(const QString& path, const QString& key) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中的") + key +
           QStringLiteral("不在[server]节内，无法确定它的用途。请联系管理员。");
}
// known is joined with the Chinese enumeration comma; the text tells the reader key names are
// case-insensitive.
inline QString areaSettingsUnknownKey(const QString& path, const QString& key, const QStringList& known) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("的[server]节中有无法识别的键") + key +
           QStringLiteral("，可用的键（不区分大小写）：") + known.join(QStringLiteral("、")) +
           QStringLiteral("。请联系管理员。");
}
// Also worded as case-insensitive, so "Port" and "port" count as the same key.
inline QString areaSettingsRepeatedKey(const QString& path, const QString& key) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中的") + key +
           QStringLiteral("出现了不止一次（键名不区分大小写），无法确定使用哪个值。请联系管理员。");
}
// Why a value is no plain text, to follow "…中的<key>值".
inline const QString iniValueList =
    QStringLiteral("含有未加引号的逗号，会被读成多个值（值中确有逗号时，请用英文双引号把整个值括起来）");
// Each iniValue text follows "…中的<key>值" in areaSettingsNotPlainText, hence they begin with a verb
// or with 的.
inline const QString iniValueSemicolon = QStringLiteral(
    "含有未加引号的分号，分号后的内容会被当作注释（值中确有分号时，请用英文双引号把整个值括起来；注释请单独成行）");
// In C++ source "\\\"" is a backslash and a quote, and "\\\\" two backslashes, so the operator
// reads \" and \\.
inline const QString iniValueBackslash =
    QStringLiteral("含有反斜杠（反斜杠只能出现在英文双引号内，并且只能写成\\\"表示双引号、\\\\表示反斜杠）");
// Starts with 的 so that, after "<key>值", it reads as "the value's quotes".
inline const QString iniValueQuotes = QStringLiteral("的双引号不成对，或右引号后还有其他内容");
inline const QString iniValueControl = QStringLiteral("含有控制字符或不可见的格式字符");
// Text for a value beginning with "@", which the message says would be read as another type of
// data.
inline const QString iniValueTyped = QStringLiteral("以@开头，会被当作其他类型的数据");
// Example: key "login", why iniValueSemicolon gives "服务器设置文件<path>中的login值含有未加引号的分号…，无法按原样读取。…"
inline QString areaSettingsNotPlainText(const QString& path, const QString& key, const QString& why) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中的") + key + QStringLiteral("值") + why +
           QStringLiteral("，无法按原样读取。请联系管理员。");
}
// address is the one key with no default, as the --help list also says.
inline QString areaSettingsNoAddress(const QString& path) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中没有服务器地址(address)，请联系管理员。");
}
// Example: key loginTimeout, value "abc", low 1, high 600 reads
// "…loginTimeout值“abc”不是1至600之间的整数…"; the bounds come from the caller.
inline QString areaSettingsBadNumber(const QString& path, const QString& key, const QString& value, int low, int high) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中的") + key + QStringLiteral("值“") + value +
           QStringLiteral("”不是") + QString::number(low) + QStringLiteral("至") + QString::number(high) +
           QStringLiteral("之间的整数，请联系管理员。");
}
// allowed is one ready-made string, unlike areaSettingsUnknownKey's list, so the caller chooses
// its separators.
inline QString areaSettingsBadChoice(const QString& path, const QString& key, const QString& value,
                                     const QString& allowed) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中的") + key + QStringLiteral("值“") + value +
           QStringLiteral("”无效，可用的值：") + allowed + QStringLiteral("。请联系管理员。");
}
// setting: "encrypt=require" or "caFile", whichever asks for TLS.
inline QString areaSettingsTlsNeedsPrelogin(const QString& path, const QString& setting, const QString& version) {
    // version is the configured tdsVersion; the text lists the values that do allow encryption so
    // the administrator needn't look them up.
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中的") + setting +
           QStringLiteral("要求加密，但TDS ") + version +
           QStringLiteral("版本(tdsVersion)不发送PRELOGIN，无法加密登录，密码会以明文发送，因此没有连接服务器。"
                          "加密需要tdsVersion为7.1、7.2、7.3、7.4或auto。请联系管理员。");
}
// caFile is printed as written in the file; the text says the file is missing or unreadable.
inline QString areaSettingsNoCaFile(const QString& path, const QString& caFile) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("中的证书文件(caFile)") + caFile +
           QStringLiteral("不存在或无法读取，请联系管理员。");
}
// For caFile set together with encrypt=off: the text says without encryption the certificate can't
// be checked.
inline QString areaSettingsCaWithoutTls(const QString& path) {
    return QStringLiteral("服务器设置文件") + path +
           QStringLiteral("中设置了证书文件(caFile)，但加密方式为off，不加密就无法校验服务器证书。请联系管理员。");
}
// Points the administrator to the two drivers the text says can check against a CA file.
inline QString areaSettingsCaNotForDriver17(const QString& path) {
    return QStringLiteral("服务器设置文件") + path +
           QStringLiteral("中设置了证书文件(caFile)，但ODBC Driver 17 for SQL Server无法按证书文件校验服务器证书。"
                          "请联系管理员改用FreeTDS或ODBC Driver 18 for SQL Server。");
}
// Prompt and title of the password input box, which Dialogs::input can mask.
inline const QString areaPasswordPrompt = QStringLiteral("请输入服务器登录密码：");
inline const QString areaPasswordTitle = QStringLiteral("服务器密码");
// driver is the configured driver name, printed inside the parentheses.
inline QString areaNoDriver(const QString& driver) {
    return QStringLiteral("无法连接服务器：本机缺少ODBC数据库驱动(") + driver + QStringLiteral(")，请联系管理员安装。");
}
// file names the missing server component; like the messages below, it tells the operator local
// data was left unchanged.
inline QString areaModuleMissing(const QString& file) {
    return QStringLiteral("无法使用服务器导入：本程序的服务器组件") + file +
           QStringLiteral("缺失或无法加载，安装不完整。请重新安装本程序。本地数据未做任何改动。");
}
// An empty path switches the text to a parenthetical saying there is no folder belonging only to
// this user.
inline QString areaNoPrivateConf(const QString& path) {
    return QStringLiteral("无法写入按证书文件(caFile)校验服务器所需的私有配置文件") +
           (path.isEmpty() ? QStringLiteral("（没有只属于本用户的文件夹可以存放它）") : path) +
           QStringLiteral("，因此没有连接服务器。本地数据未做任何改动。");
}
// Printed as address:port, e.g. "db1:1433", the same form as the TLS messages below.
inline QString areaUnreachable(const QString& address, int port) {
    return QStringLiteral("无法连接服务器") + address + QStringLiteral(":") + QString::number(port) +
           QStringLiteral("，请确认本机在局内网中并且服务器已开启。本地数据未做任何改动。");
}
inline const QString areaLoginRefused = QStringLiteral("服务器拒绝登录：用户名或密码错误。本地数据未做任何改动。");
// settingsFile is named so the administrator can correct database; the text also says the password
// need not be entered again.
inline QString areaNoDatabase(const QString& database, const QString& settingsFile) {
    return QStringLiteral("服务器上没有名为【") + database +
           QStringLiteral("】的数据库，或此登录无权打开它。请联系管理员检查") + settingsFile +
           QStringLiteral("中的数据库名称(database)，密码无须重新输入。本地数据未做任何改动。");
}
// The text names the two characters "};" that make the password unusable for the driver.
inline const QString areaPasswordUnusable =
    QStringLiteral("密码中含有“};”，数据库驱动无法接收这样的密码，因此没有连接服务器。请联系管理员更换密码。"
                   "本地数据未做任何改动。");
// Refuses the import when the driver takes no query timeout; the text says an unanswering server
// would otherwise never let it finish.
inline const QString areaNoQueryTimeout =
    QStringLiteral("本机的数据库驱动不接受查询超时设置，服务器不应答时导入将无法结束，因此没有导入。请联系管理员。"
                   "本地数据未做任何改动。");
// key is the setting's name; unlike the other setting messages this one prints no path.
inline QString areaSettingUnusable(const QString& key) {
    return QStringLiteral("服务器设置文件中的") + key +
           QStringLiteral("含有所选数据库驱动无法接收的字符，因此没有连接服务器。请联系管理员。本地数据未做任何改动。");
}
// The general form of areaPasswordUnusable, for characters the chosen driver can't take.
inline const QString areaPasswordUnusableHere =
    QStringLiteral("密码中含有所选数据库驱动无法接收的字符，因此没有连接服务器。请联系管理员更换密码。"
                   "本地数据未做任何改动。");
// For encrypt=require or a caFile against a server without encryption; the text states the
// password was never sent.
inline QString areaNoEncryption(const QString& address, int port) {
    return QStringLiteral("服务器") + address + QStringLiteral(":") + QString::number(port) +
           QStringLiteral(
               "不支持加密连接，而设置要求加密（encrypt=require，或设置了证书文件caFile），因此没有登录，密码没有发送。"
               "请联系管理员。本地数据未做任何改动。");
}
// Certificate failure: not signed by the configured CA file or not matching the address.
inline QString areaCertificateRefused(const QString& address, int port) {
    return QStringLiteral("服务器") + address + QStringLiteral(":") + QString::number(port) +
           QStringLiteral("的证书未通过校验（不是由设置的证书文件caFile签发，或与服务器地址不符），因此没有登录，"
                          "密码没有发送。请联系管理员。本地数据未做任何改动。");
}
// Any other TLS failure; again no login was attempted.
inline QString areaTlsFailed(const QString& address, int port) {
    return QStringLiteral("无法与服务器") + address + QStringLiteral(":") + QString::number(port) +
           QStringLiteral("建立加密连接，因此没有登录。请联系管理员。本地数据未做任何改动。");
}
// stored counts the users already saved before the connection broke or timed out.
inline QString areaStoppedEarly(const QString& area, qint64 stored) {
    return QStringLiteral("与服务器的连接中断或超时，台区【") + area +
           QStringLiteral("】的导入提前停止！已保存到本地的户数:") + QString::number(stored);
}
// The local file failed part way: the rows stored are the first ones.
inline QString areaStoppedByStore(const QString& area, qint64 stored) {
    // Same layout as areaStoppedEarly, with the local database as the cause.
    return QStringLiteral("本地数据库出错，台区【") + area + QStringLiteral("】的导入提前停止！已保存到本地的户数:") +
           QString::number(stored);
}
// Begins with CR LF, so it is appended to another message as a line of its own; why follows the
// colon.
inline QString areaNotStored(qint64 notStored, const QString& why) {
    return QStringLiteral("\r\n其中") + QString::number(notStored) + QStringLiteral("户未能保存到本地：") + why;
}
// Server rows whose values the driver could not read whole as text: how many, and the first by their number among
// the rows.
inline QString areaRowsUnreadable(qint64 rows, const QList<qint64>& first) {
    // Unlike reportUnevenLines, "等" is chosen here from rows > first.size(): rows 12 with first
    // {4, 9, 15} gives "第4、9、15行等".
    QStringList numbers;
    for (const qint64 number : first)
        numbers << QString::number(number);
    // The text says these rows were not imported.
    return QStringLiteral("服务器发来的") + QString::number(rows) + QStringLiteral("户数据（第") +
           numbers.join(QStringLiteral("、")) + (rows > first.size() ? QStringLiteral("行等") : QStringLiteral("行")) +
           QStringLiteral("）无法完整转换为文字，没有导入。请联系管理员核对这些用户的数据。");
}

// Finding a customer
inline const QString findPrompt =
    QStringLiteral("请输入要查找的文字（用户编号、用户名称、资产编号或用户地址中的任意一部分）：");
// Title of the find input box whose prompt is findPrompt.
inline const QString findTitle = QStringLiteral("查找用户");
// The searched text is quoted in Chinese quotation marks, so leading or trailing spaces stay
// visible.
inline QString findNothing(const QString& text) {
    return QStringLiteral("没有找到包含“") + text + QStringLiteral("”的用户。");
}

// The global key
inline QString globalKeyHeld(const QString& key) {
    // key is the shortcut as shown to the operator.
    return QStringLiteral("快捷键") + key +
           QStringLiteral("已被其他程序占用，无法开启全局快捷键复制。请关闭占用它的程序后再试。");
}
// The keyboard layout changed while the key was on, and the key could not be taken again in the new one.
inline QString globalKeyLostToAnother(const QString& key) {
    // For a layout change where the key exists but another program holds it; the next text is for
    // a key the layout lacks.
    return QStringLiteral("键盘布局已改变，快捷键") + key +
           QStringLiteral("在新布局中已被其他程序占用，全局快捷键复制已关闭。");
}
inline QString globalKeyLostWithLayout(const QString& key) {
    // Both lost-key texts say the global copy was switched off.
    return QStringLiteral("键盘布局已改变，新布局中没有快捷键") + key +
           QStringLiteral("所用的键，全局快捷键复制已关闭。");
}

// Settings dialog
inline const QString settingsCaption = QStringLiteral("软件设置 - 1秒等于1000毫秒");
// Both labels give milliseconds; the caption above reminds that 1 second is 1000 ms.
inline const QString settingsLongitudeOn = QStringLiteral("点击用户编号后自动复制经度的时间(毫秒)");
inline const QString settingsLatitudeOn = QStringLiteral("复制经度后自动复制纬度的时间(毫秒)");
// Caption of the settings dialog's single submit button.
inline const QString settingsSubmit = QStringLiteral("提交");
// Shown when a delay box holds something other than digits.
inline const QString settingsNotNumeric = QStringLiteral("错误，必须输入数字，1秒等于1000毫秒");

// Messages of our own, for failures that the operator must hear about.
inline const QString storeDamaged =
    QStringLiteral("数据库文件configthis.mdb已损坏，或不是本软件的数据库，无法使用。该文件未被改动。");
// The same damage found in the middle of an event that had already changed the file.
inline const QString storeDamagedAfterChange =
    QStringLiteral("数据库文件configthis.mdb已损坏，无法继续使用，本次操作已保存的部分可能不完整。");
// Told when the database file can't be created in the program's folder; the text points to write
// permission.
inline const QString storeCannotCreate =
    QStringLiteral("无法在程序所在的文件夹中创建数据库文件configthis.mdb，请检查该文件夹的写入权限。");
// The storage messages name the file so the operator knows which file to check.
inline const QString storeCannotOpen = QStringLiteral("无法打开数据库文件configthis.mdb，请检查文件及其文件夹的权限。");
// For the file being held by another program; the text asks to close it and retry.
inline const QString storeBusy = QStringLiteral("数据库文件configthis.mdb正被其他程序占用，请关闭占用它的程序后再试。");
// Either the file or its folder being read-only gives this same text.
inline const QString storeReadOnly = QStringLiteral("数据库文件configthis.mdb或其所在文件夹是只读的，数据无法保存。");
// The text names only the disk, not which write ran out of space.
inline const QString storeDiskFull = QStringLiteral("磁盘空间不足，数据无法保存到数据库文件configthis.mdb。");
// The disk or the system failed a read or a write; the file itself was found whole.
inline const QString storeReadWriteFailed =
    QStringLiteral("读写数据库文件configthis.mdb时出错（磁盘或系统故障），本次操作未能完成。请检查磁盘后再试。");
// The general write failure, for cases none of the texts above names.
inline const QString storeWriteFailed = QStringLiteral("数据无法保存到数据库文件configthis.mdb。");
// An import's lines are in the file, but the disk or the system failed the sync that was to keep them there.
inline const QString storeNotSynced =
    QStringLiteral("本次导入的数据已写入数据库文件configthis."
                   "mdb，但未能确认已保存到磁盘（磁盘或系统故障），断电后可能丢失。请检查磁盘。");

// The command line (marvolen --help, --version) and where the files are looked for.
inline QString versionLine(const QString& version) {
    // The --version output: the lower-case program name, a space, then the version as given.
    return QStringLiteral("marvolen ") + version;
}
// The --help output starts with this line and helpSummary.
inline const QString helpUsage = QStringLiteral("用法：marvolen [选项]");
inline const QString helpSummary =
    QStringLiteral("Marvolen工具：点击即把用户的编号、名称、经度、纬度复制到剪贴板。不带选项时打开主窗口。");
// Header above the option lines optionHelp, optionVersion and optionCheckServer.
inline const QString helpOptions = QStringLiteral("选项：");
inline const QString optionHelp = QStringLiteral("显示本帮助并退出");
inline const QString optionVersion = QStringLiteral("显示版本号并退出");
// Header above helpDatabase, the folder rule and the settings search list.
inline const QString helpFiles = QStringLiteral("文件位置：");
// Two-space indent: a line under helpFiles; the rule texts below are indented four.
inline QString helpDatabase(const QString& path) {
    return QStringLiteral("  数据库：") + path;
}
// The Unix variant of the rule, naming root and /usr; helpDatabaseRuleWindows is its Windows
// counterpart.
inline const QString helpDatabaseRule =
    QStringLiteral("    程序所在的文件夹已有数据库或可以写入时，数据库就在那里，但数据库文件及其所在的各级文件夹"
                   "必须只有本用户或root可以修改；安装在/usr下的程序，或不满足以上条件时，"
                   "数据库在用户自己的数据文件夹中。");
// The "\\" in the source is one backslash, so the operator reads %LOCALAPPDATA%\marvolen.
inline const QString helpDatabaseRuleWindows =
    QStringLiteral("    程序所在的文件夹已有数据库或可以写入时，数据库就在那里，但数据库文件及其所在的各级文件夹"
                   "必须只有本用户或管理员可以修改；安装在Program Files下的程序，或不满足以上条件时，"
                   "数据库在用户自己的数据文件夹（%LOCALAPPDATA%\\marvolen）中。");
// Ends with a colon; the searched paths follow, each with one of the status suffixes below.
inline const QString helpSettings = QStringLiteral(
    "  服务器设置文件areaserver.ini，按以下顺序查找，使用找到的第一个（其他用户可以修改的文件不使用）：");
// Exactly one path, the first one usable, carries this suffix; the text says others that other
// users can change are not used.
inline const QString settingsInUse = QStringLiteral("（使用中）");
inline const QString settingsPresentUnused = QStringLiteral("（存在，未使用）");
inline const QString settingsAbsent = QStringLiteral("（不存在）");
// Why a file that only the operator or the administrator should have put there was passed over.
inline QString settingsPassedOver(const QString& reason) {
    // reason is one of the untrusted texts below, wrapped in parentheses after "present, not
    // used".
    return QStringLiteral("（存在，未使用：") + reason + QStringLiteral("）");
}
// Four-space indent and a full stop, for a line of its own in --help.
inline QString helpPassedOver(const QString& path, const QString& reason) {
    return QStringLiteral("    未使用") + path + QStringLiteral("：") + reason + QStringLiteral("。");
}
// The untrusted texts are fragments without punctuation so they fit inside the three PassedOver
// wrappers.
inline QString untrustedNotAFile(const QString& path) {
    return path + QStringLiteral("不是普通文件");
}
inline QString untrustedNotOurs(const QString& path) {
    // For a file owned by another user.
    return path + QStringLiteral("属于其他用户");
}
inline QString untrustedOpenToOthers(const QString& path) {
    // For a file other users may modify.
    return QStringLiteral("其他用户可以修改") + path;
}
inline QString untrustedFolderOpenToOthers(const QString& folder) {
    // folder may be any enclosing folder, not just the file's own.
    return QStringLiteral("其他用户可以写入文件夹") + folder;
}
// The dialog form of a passed-over file: the text says someone may have changed it.
inline QString areaSettingsPassedOver(const QString& path, const QString& reason) {
    return QStringLiteral("服务器设置文件") + path + QStringLiteral("未使用：") + reason +
           QStringLiteral("，别人可能改动过它。请联系管理员。");
}
// paths lists every place searched, joined with the Chinese enumeration comma.
inline QString areaSettingsNowhere(const QStringList& paths) {
    return QStringLiteral("找不到服务器设置文件areaserver.ini（已查找：") + paths.join(QStringLiteral("、")) +
           QStringLiteral("），请联系管理员配置后再导入。");
}

// Every key of areaserver.ini with its default, for --help. The numbers and names come from the settings' own
// defaults.
inline QStringList helpServerSettings(const QString& port, const QString& database, const QString& login,
                                      const QString& tdsVersion, const QString& loginTimeout,
                                      const QString& queryTimeout, const QString& driver, const QString& encrypt) {
    // One string per --help line; the defaults arrive as ready-made strings, while address, caFile
    // and the password line are fixed text.
    return {
        QStringLiteral("服务器设置（areaserver.ini的[server]节，括号内为默认值；键名不区分大小写，每个键只能出现一次；"
                       "含逗号或分号的值须用英文双引号括起来）："),
        QStringLiteral("  address       服务器地址（必须设置，无默认值）"),
        QStringLiteral("  port          端口（") + port + QStringLiteral("）"),
        QStringLiteral("  database      数据库名称（") + database + QStringLiteral("）"),
        QStringLiteral("  login         登录名（") + login + QStringLiteral("）"),
        QStringLiteral("  loginTimeout  连接并登录的最长等待秒数，1至600（") + loginTimeout + QStringLiteral("）"),
        QStringLiteral("  queryTimeout  查询的最长等待秒数，1至3600（") + queryTimeout + QStringLiteral("）"),
        QStringLiteral("  driver        ODBC驱动：FreeTDS、ODBC Driver 17 for SQL Server或ODBC Driver 18 for SQL "
                       "Server（") +
            driver + QStringLiteral("）"),
        QStringLiteral("  tdsVersion    TDS协议版本，仅用于FreeTDS：4.2、5.0、7.0、7.1、7.2、7.3、7.4或auto；"
                       "require和caFile须用7.1及以上或auto（") +
            tdsVersion + QStringLiteral("）"),
        QStringLiteral("  encrypt       加密：off不加密，request服务器支持时加密，require必须加密、否则不登录（") +
            encrypt + QStringLiteral("）"),
        QStringLiteral(
            "  caFile        "
            "签发服务器证书的CA证书文件；设置后必须加密，并严格校验服务器证书及其地址，相对路径从设置文件"
            "所在的文件夹算起；ODBC Driver 18须为服务器证书本身且服务器支持严格加密(TDS 8)，ODBC Driver 17不支持"
            "（不设置：不校验证书）"),
        QStringLiteral("  密码不在设置文件中：它保存在系统的密钥库里，或在导入时输入。"),
    };
}

// marvolen --check-server: each step on a line of its own.
inline const QString optionCheckServer =
    QStringLiteral("检查服务器设置：连接并登录服务器，执行一次只读查询，逐项报告结果并退出（全部成功时退出码为0）");
// Prefix for a failed step, the cross and a space; steps that work start with "✓ " inside their
// own texts.
inline const QString checkFailed = QStringLiteral("✗ ");
// Two-space indent, so the driver's diagnostic reads as belonging to the failed step above it.
inline const QString checkDiagnostic = QStringLiteral("  驱动的诊断信息：");
// The first check line, naming the settings file in use.
inline QString checkSettingsFile(const QString& path) {
    return QStringLiteral("✓ 服务器设置文件：") + path;
}
// Indented two spaces under checkSettingsFile; the port is printed as a number after a colon.
inline QString checkServerLine(const QString& address, int port, const QString& database, const QString& login) {
    return QStringLiteral("  服务器：") + address + QStringLiteral(":") + QString::number(port) +
           QStringLiteral("，数据库：") + database + QStringLiteral("，登录名：") + login;
}
// An empty caFile is shown as "none", with the note that the server's certificate is not checked.
inline QString checkDriverLine(const QString& driver, const QString& encrypt, const QString& caFile) {
    return QStringLiteral("  驱动：") + driver + QStringLiteral("，加密(encrypt)：") + encrypt +
           QStringLiteral("，证书文件(caFile)：") +
           (caFile.isEmpty() ? QStringLiteral("无（不校验服务器证书）") : caFile);
}
// Printed when the password came from the system keychain, not from input.
inline const QString checkPasswordStored = QStringLiteral("✓ 密码：取自系统的密钥库");
// For an empty answer to the password box, which Dialogs::input gives on cancel.
inline const QString checkNoPassword = QStringLiteral("没有输入密码，未连接服务器。");
inline const QString checkLoggedIn = QStringLiteral("✓ 已连接并登录服务器");
// The check queries the server table allusers; this is its failure line.
inline const QString checkQueryFailed = QStringLiteral("查询服务器上的表allusers失败。");
// fields lists the missing column names, joined with the Chinese enumeration comma.
inline QString checkFieldsMissing(const QStringList& fields) {
    return QStringLiteral("服务器上的表allusers缺少导入所需的字段：") + fields.join(QStringLiteral("、"));
}
// Success line of the query step, after the missing-field test.
inline const QString checkQueryWorked = QStringLiteral("✓ 查询成功：表allusers含有导入所需的全部字段");
// Last line, printed when every step worked; --check-server then exits with 0.
inline const QString checkAllWorked = QStringLiteral("全部检查通过。");

} // namespace Texts
