// SPDX-License-Identifier: GPL-3.0-or-later

// Texts no spreadsheet would put on the clipboard, pasted into the report import: how long each takes and the peak
// resident memory of the importing process, against the report import's own bound of 250 MB.
//
// Each case runs in a child process (this program started again) that holds the text as the clipboard hands it
// over (a QString), runs the import command on a fresh database file and says what the operator was told.
#include "../tests/support/ScriptedDialogs.h"
#include "SelfChild.h"
#include "common/Texts.h"
#include "import/ReportImport.h"
#include "store/LocalStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString header = QStringLiteral("用户编号\t用户名称\t资产编号\t用户地址\t经度\t纬度");

// A clipboard holding one text, and a window that shows nothing.
class ReportOnly final : public Clipboard, public ImportWindow {
public:
    explicit ReportOnly(QString text)
        : m_text(std::move(text)) {}
    QString text() override { return m_text; }
    void setText(const QString& text) override { m_text = text; }
    void setTitle(const QString&) override {}
    void showPage(const QString&) override {}

private:
    QString m_text;
};

// About 100 MB of UTF-8 in report lines with Chinese names and addresses.
QString hundredMegabytesOfReport() {
    QString text = header + QStringLiteral("\r\n");
    qsizetype bytes = text.toUtf8().size();
    for (int i = 0; bytes < 100'000'000; ++i) {
        const QString line = QStringLiteral("03%1\t用户%2号\tZC%3\t广东省湛江市霞山区人民大道南%4号\t110.%5\t21.%6\r\n")
                                 .arg(i, 8, 10, QLatin1Char('0'))
                                 .arg(i)
                                 .arg(i * 7)
                                 .arg(i % 997)
                                 .arg(100000 + i % 899999)
                                 .arg(200000 + i % 799999);
        bytes += line.size() + 2 * 20; // 20 Chinese characters take three bytes each, not one
        text += line;
    }
    return text;
}

QString caseText(int which) {
    switch (which) {
    case 0:
        return hundredMegabytesOfReport();
    case 1: { // 100 MB of one-byte characters: the header, then a single endless cell
        QString text = header + QStringLiteral("\r\n");
        text.resize(100'000'000, u'x');
        return text;
    }
    case 2:
        return header + QStringLiteral("\r\n") + QStringLiteral("\r\n").repeated(1'000'000);
    case 3: {
        QStringList titles(100'000 - 6, QStringLiteral("备注"));
        titles << header.split(u'\t');
        QString text = titles.join(u'\t') + QStringLiteral("\r\n");
        const QString padding(100'000 - 6, u'\t');
        for (int i = 0; i < 100; ++i)
            text += padding + QStringLiteral("03%1\t甲\tZC\t地址\t110.1\t21.1\r\n").arg(i);
        return text;
    }
    case 4: {
        QString text = header + QStringLiteral("\r\n");
        for (int i = 0; i < 1000; ++i)
            text += QString(10'000, QChar(u'0' + i % 10)) + QString::number(i) +
                    QStringLiteral("\t用户\tZC\t地址\t110.1\t21.1\r\n");
        return text;
    }
    }
    return {};
}

const char* const names[] = {
    "100 MB of report lines (UTF-8)",        "100 MB of one-byte text",           "1,000,000 empty lines",
    "header and 100 lines of 100,000 cells", "1000 user numbers of 10,000 chars",
};

int runChild(int which, const QString& path) {
    ReportOnly clipboard(caseText(which));
    ScriptedDialogs dialogs;
    QElapsedTimer clock;
    clock.start();
    ReportImport(dialogs, clipboard, clipboard, path).run();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const QString told = dialogs.told().value(0).section(u'\n', 0, 0);
    std::printf("%.3f %s\n", seconds, told.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--case") == 0)
        return runChild(std::atoi(argv[2]), QFile::decodeName(argv[3]));

    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench-hostile-XXXXXX")));
    if (!dir.isValid())
        return 2;
    bool ok = true;
    std::printf("%-40s %8s %9s  %s\n", "case", "seconds", "peak MB", "told");
    for (int which = 0; which < 5; ++which) {
        const auto child = runSelf({QByteArrayLiteral("--case"), QByteArray::number(which),
                                    QFile::encodeName(dir.filePath(QStringLiteral("case%1.mdb").arg(which)))});
        const QString line = child ? QString::fromUtf8(child->output.trimmed()) : QString();
        std::printf("%-40s %8s %9.1f  %s\n", names[which], qPrintable(line.section(u' ', 0, 0)),
                    child ? child->peakMb : -1.0, qPrintable(line.section(u' ', 1)));
        ok = ok && child && !line.section(u' ', 1).isEmpty();
    }
    std::printf("(the 100 MB cases hold the text as the clipboard hands it over: two bytes per character)\n");
    return ok ? 0 : 1;
}
