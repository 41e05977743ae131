// SPDX-License-Identifier: GPL-3.0-or-later

// The find-or-add writer on real database files: what it skips when the table starts empty, and the same lines
// written through the queued writer's thread.
#include "store/LocalStore.h"
#include "store/QueuedUserWriter.h"
#include "store/UserWriter.h"
#include "store/WriteAheadLog.h"
#include "support/StoreFile.h"
#include "support/StoreTrouble.h"

#include <QElapsedTimer>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every stored user as "id|userid|username|bnumber|jing|wei|gongb|wz", NULL as "-", in id order.
QStringList rows(const QString& path) {
    return StoreFile::rowsOf(
        path, "SELECT id, userid, username, bnumber, jing, wei, gongb, wz FROM allusers ORDER BY id", u"-"_s);
}

UserWriteView line(QStringView userid, std::optional<QStringView> username, std::optional<QStringView> wz = {}) {
    return UserWriteView{userid, {username, {}, {}, {}, {}, wz}};
}

} // namespace

class TestUserWriter : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    int m_run = 0;

    QString newStore() {
        const QString path = m_dir.filePath(u"configthis-%1.mdb"_s.arg(++m_run));
        LocalStore store(path);
        return store.isOpen() ? path : QString();
    }

private Q_SLOTS:
    // A table that started empty is written without look-ups, which is only sound while nobody else adds users:
    // a user another program added between two groups must be found and overwritten, not added a second time.
    void findsWhatOthersAddedBetweenGroups() {
        const QString path = newStore();
        QVERIFY(!path.isEmpty());
        LocalStore store(path);
        UserWriter writer(store);
        QVERIFY(writer.write(line(u"A", u"一")));
        QVERIFY(writer.write(line(u"A", u"二"))); // written by this writer: found without help
        QVERIFY(writer.finish());
        QVERIFY(StoreFile::execOn(path, "INSERT INTO allusers (userid, username) VALUES ('B', 'other')"));
        QVERIFY(writer.write(line(u"B", u"三")));
        QVERIFY(writer.write(line(u"C", u"四")));
        QVERIFY(writer.finish());
        QCOMPARE(rows(path), (QStringList{u"1|A|二|-|-|-|-|-"_s, u"2|B|三|-|-|-|-|-"_s, u"3|C|四|-|-|-|-|-"_s}));
        QCOMPARE(writer.written(), 4);
    }

    // Into an empty table the writer remembers which user numbers it has written, in a table that grows as they
    // come: a number written again, thousands of lines later, is still found and overwritten, never added twice.
    void numbersWrittenLongBeforeAreFoundAgain() {
        const QString path = newStore();
        QVERIFY(!path.isEmpty());
        constexpr int users = 5000;
        {
            LocalStore store(path);
            UserWriter writer(store);
            for (int round = 0; round < 2; ++round)
                for (int i = 0; i < users; ++i)
                    writer.write(line(u"U%1"_s.arg(round == 0 ? i : users - 1 - i), u"%1"_s.arg(round)));
            QVERIFY(writer.finish());
            QCOMPARE(writer.written(), 2 * users);
        }
        QCOMPARE(StoreFile::rowsOf(path, "SELECT count(*), count(DISTINCT userid), min(username), max(username), "
                                         "min(id), max(id) FROM allusers"),
                 QStringList{u"5000|5000|1|1|1|5000"_s});
        QCOMPARE(StoreFile::rowsOf(path, "SELECT userid FROM allusers WHERE id IN (1, 5000) ORDER BY id"),
                 (QStringList{u"U0"_s, u"U4999"_s}));
    }

    // Every text reaches the file as the UTF-8 that Qt's own encoder makes of it, a surrogate without its other half
    // as U+FFFD: a stray unit never swallows the character after it, nor is it stored half.
    void textsAreStoredAsQtEncodesThem_data() {
        QTest::addColumn<QString>("text");
        const auto units = [](std::initializer_list<char16_t> list) {
            return QString(reinterpret_cast<const QChar*>(std::data(list)), qsizetype(list.size()));
        };
        QTest::newRow("empty") << QString();
        QTest::newRow("one to three bytes") << u"a\u00e9\u07ff\u0800王\uffff"_s;
        QTest::newRow("a pair, first and last of the planes") << units({0xd800, 0xdc00, u'x', 0xdbff, 0xdfff});
        QTest::newRow("a lone high surrogate before a letter") << units({u'a', 0xd800, u'b'});
        QTest::newRow("a lone high surrogate at the end") << units({u'a', 0xdbff});
        QTest::newRow("a lone low surrogate first") << units({0xdc00, u'a'});
        QTest::newRow("two high surrogates, then a pair") << units({0xd800, 0xd800, 0xd801, 0xdc37});
        QTest::newRow("a low surrogate before a high one") << units({0xdc00, 0xd800});
        QTest::newRow("NUL and controls") << units({0, u'\t', 0x7f, 0x80});
        // Runs of ASCII long and short, broken off by every other kind of unit, at every place in a run of four.
        QTest::newRow("ASCII runs between others")
            << u"0300012345用户12湛江市城东路3号110.000123G,21.030000Gabcdé1234\u07ffabc\uffffab"_s +
                   units({u'a', u'b', u'c',   u'd', u'e', 0xd800, u'f', u'g', u'h', u'i', 0xd83d, 0xde00,
                          u'j', u'k', 0xdc00, u'l', u'm', u'n',   u'o', u'p', u'q', u'r', 0x80});
    }
    void textsAreStoredAsQtEncodesThem() {
        QFETCH(QString, text);
        const QString path = newStore();
        QVERIFY(!path.isEmpty());
        {
            LocalStore store(path);
            UserWriter writer(store);
            QVERIFY(writer.write(UserWriteView{text, {text, {}, u"x", {}, {}, text}}));
            QVERIFY(writer.finish());
        }
        QStringEncoder qt(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
        const QString hex = QString::fromLatin1(QByteArray(qt.encode(text)).toHex().toUpper());
        QCOMPARE(StoreFile::rowsOf(path, "SELECT hex(userid), hex(username), jing, hex(wz) FROM allusers"),
                 QStringList{hex + u'|' + hex + u"|x|"_s + hex});
    }

    // The queued writer stores exactly what the plain writer stores, in the same order and with the same counts,
    // over many batches: duplicates end with the later values, an unassigned field keeps the stored one, an empty
    // one replaces it, and the lines the file refuses are counted without stopping the others.
    void queuedWritesWhatThePlainWriterWrites() {
        const char* refuse = "CREATE TRIGGER refuse BEFORE INSERT ON allusers WHEN NEW.userid LIKE 'X%' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END";
        QStringList texts;
        for (int i = 0; i < 3000; ++i)
            texts << u"U%1"_s.arg(i % 1700) << u"名%1"_s.arg(i) << u"110.%1,21.%1"_s.arg(i);
        const auto writeAll = [&texts](auto& writer) {
            for (int i = 0; i < 3000; ++i) {
                const QStringView userid = texts.at(3 * i);
                if (i % 500 == 7)
                    writer.write(line(QString(u"X" + QString::number(i)), u"refused")); // the trigger says no
                else if (i % 3 == 0)
                    writer.write(line(userid, {}, texts.at(3 * i + 2))); // the name left as stored
                else if (i % 3 == 1)
                    writer.write(line(userid, u"", texts.at(3 * i + 2))); // the name emptied
                else
                    writer.write(line(userid, texts.at(3 * i + 1)));
            }
        };
        const QString plainPath = newStore();
        const QString queuedPath = newStore();
        for (const QString& path : {plainPath, queuedPath}) {
            QVERIFY(StoreFile::execOn(path, refuse));
            QVERIFY(StoreFile::execOn(path, "INSERT INTO allusers (userid, username) VALUES ('U5', 'old')"));
        }
        qint64 plainWritten = 0;
        qint64 plainRefused = 0;
        StoreFailure plainFailure = StoreFailure::None;
        {
            LocalStore store(plainPath);
            UserWriter writer(store);
            writeAll(writer);
            writer.finish();
            plainWritten = writer.written();
            plainRefused = writer.notStored();
            plainFailure = writer.lastFailure();
        }
        // As an area import runs it: the file in log mode, the writer on a thread and a connection of its own.
        LocalStore store(queuedPath);
        std::optional<WriteAheadLog> log(std::in_place, store);
        QueuedUserWriter writer(store);
        QVERIFY(writer.isReady());
        writeAll(writer);
        writer.finish();
        log.reset();
        QCOMPARE(StoreFile::rowsOf(queuedPath, "PRAGMA journal_mode"), QStringList{u"delete"_s});
        QCOMPARE(plainRefused, 6);
        QCOMPARE(writer.notStored(), plainRefused);
        QVERIFY(plainFailure != StoreFailure::None);
        QCOMPARE(writer.lastFailure(), plainFailure);
        QCOMPARE(writer.written(), plainWritten);
        const QStringList stored = rows(queuedPath);
        QCOMPARE(stored, rows(plainPath));
        QCOMPARE(stored.size(), 1699); // U1507 appears only in a refused line
        // U5 was stored before; its last line (1705) empties the name and leaves everything else but the position.
        QCOMPARE(stored.first(), u"1|U5||-|-|-|-|110.1705,21.1705"_s);
    }

    // Into a table that starts empty, new users go in several to a statement. That changes nothing stored nor counted:
    // a line the file refuses is left out alone, a user number that comes again within a few lines updates the user
    // just added, a line that assigns other fields than the ones before it keeps them, and the groups close as before.
    void newUsersTogetherStoreWhatOneByOneStores_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("refusedEvery"); // 0: none refused
        QTest::addColumn<int>("repeatEvery");  // 0: every user number new
        QTest::addColumn<int>("nameEvery");    // the lines that assign a name; the others leave it out
        QTest::newRow("new users, past two groups") << 2600 << 0 << 0 << 1;
        QTest::newRow("one refused in many a few") << 400 << 37 << 0 << 1;
        QTest::newRow("numbers again within a few lines") << 400 << 0 << 5 << 1;
        QTest::newRow("fields that change from line to line") << 400 << 0 << 0 << 3;
        QTest::newRow("all of it") << 1500 << 23 << 7 << 2;
    }
    void newUsersTogetherStoreWhatOneByOneStores() {
        QFETCH(int, count);
        QFETCH(int, refusedEvery);
        QFETCH(int, repeatEvery);
        QFETCH(int, nameEvery);
        QStringList texts;
        for (int i = 0; i < count; ++i) {
            const bool refused = refusedEvery > 0 && i % refusedEvery == refusedEvery - 1;
            // A repeat names the user of two lines before, which may wait in the same statement still.
            const int user = repeatEvery > 0 && i % repeatEvery == repeatEvery - 1 ? i - 2 : i;
            texts << (refused ? u"X%1"_s : u"U%1"_s).arg(user) << u"名%1"_s.arg(i) << u"110.%1,21.%1"_s.arg(i);
        }
        std::vector<UserWriteView> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back(line(texts.at(3 * i),
                                 i % nameEvery == 0 ? std::optional<QStringView>(texts.at(3 * i + 1)) : std::nullopt,
                                 texts.at(3 * i + 2)));
        const char* refuse = "CREATE TRIGGER refuse BEFORE INSERT ON allusers WHEN NEW.userid LIKE 'X%' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END";
        const QString plainPath = newStore();
        const QString togetherPath = newStore();
        const QString queuedPath = newStore();
        for (const QString& path : {plainPath, togetherPath, queuedPath})
            QVERIFY(StoreFile::execOn(path, refuse));
        qint64 plainWritten = 0;
        qint64 plainRefused = 0;
        std::vector<bool> plainAnswers;
        {
            LocalStore store(plainPath);
            UserWriter writer(store);
            for (const UserWriteView& user : lines)
                plainAnswers.push_back(writer.write(user));
            QVERIFY(writer.finish() || refusedEvery > 0);
            plainWritten = writer.written();
            plainRefused = writer.notStored();
        }
        QCOMPARE(plainRefused, refusedEvery > 0 ? qint64(count / refusedEvery) : 0);
        QCOMPARE(plainWritten, count - plainRefused);
        const QStringList stored = rows(plainPath);
        QSet<QString> users;
        for (int i = 0; i < count; ++i)
            if (!texts.at(3 * i).startsWith(u'X'))
                users.insert(texts.at(3 * i));
        QCOMPARE(stored.size(), users.size());
        {
            // Batches of odd sizes, so that the statements straddle them.
            LocalStore store(togetherPath);
            UserWriter writer(store);
            // Each line is answered for as write() answered for it.
            std::vector<bool> answers;
            for (size_t at = 0; at < lines.size(); at += 93) {
                std::vector<bool> batch;
                writer.writeAll(std::span(lines).subspan(at, std::min<size_t>(93, lines.size() - at)), &batch);
                answers.insert(answers.end(), batch.begin(), batch.end());
            }
            writer.finish();
            QCOMPARE(writer.notStored(), plainRefused);
            QCOMPARE(writer.written(), plainWritten);
            QCOMPARE(answers, plainAnswers);
        }
        QCOMPARE(rows(togetherPath), stored);
        LocalStore store(queuedPath);
        std::optional<WriteAheadLog> log(std::in_place, store);
        QueuedUserWriter writer(store);
        QVERIFY(writer.isReady());
        for (const UserWriteView& user : lines)
            writer.write(user);
        writer.finish();
        log.reset();
        QCOMPARE(writer.notStored(), plainRefused);
        QCOMPARE(writer.written(), plainWritten);
        QCOMPARE(rows(queuedPath), stored);
    }

    // The writer thread waits for a file that another program keeps locked, then gives up; the failure comes back to
    // the caller as a value and nothing is written.
    void queuedWriterOnALockedFileSaysBusy() {
        const QString path = newStore();
        QVERIFY(!path.isEmpty());
        LocalStore store(path);
        StoreFile::Connection other(path);
        QVERIFY(other.exec("BEGIN EXCLUSIVE"));
        QueuedUserWriter writer(store);
        QVERIFY(!writer.isReady());
        QCOMPARE(writer.lastFailure(), StoreFailure::Busy);
        writer.write(line(u"A", u"一"));
        writer.finish();
        QCOMPARE(writer.written(), 0);
        QCOMPARE(writer.notStored(), 1);
        QVERIFY(other.exec("ROLLBACK"));
        QCOMPARE(rows(path), QStringList{});
    }

    // No writer thread to be had: the writer says so and stores nothing, rather than writing through the caller's
    // connection. Run in a child process that, as another account, has reached its limit of threads.
    void queuedWriterWithoutAThreadWritesNothing() {
        if (geteuid() != 0)
            QSKIP("needs root to leave it for an account with a limit of threads");
        const QString path = newStore();
        QVERIFY(!path.isEmpty());
        enum : int { Refused = 0, Ready = 1, OtherFailure = 2, Counted = 4, NoLimit = 64, NoSwitch = 65 };
        const pid_t child = fork();
        if (child == 0) {
            LocalStore store(path);
            const rlimit none{0, 0};
            if (setrlimit(RLIMIT_NPROC, &none) != 0 || setgroups(0, nullptr) != 0 ||
                setresgid(StoreTrouble::nobody, StoreTrouble::nobody, StoreTrouble::nobody) != 0 ||
                setresuid(StoreTrouble::nobody, StoreTrouble::nobody, StoreTrouble::nobody) != 0)
                _exit(NoSwitch);
            pthread_t probe;
            if (pthread_create(
                    &probe, nullptr, [](void*) -> void* { return nullptr; }, nullptr) == 0) {
                pthread_join(probe, nullptr);
                _exit(NoLimit);
            }
            QueuedUserWriter writer(store);
            writer.write(line(u"A", u"一"));
            writer.finish();
            int code = writer.isReady() ? Ready : Refused;
            if (writer.lastFailure() != StoreFailure::WriteFailed)
                code |= OtherFailure;
            if (writer.written() != 0 || writer.notStored() != 1)
                code |= Counted;
            _exit(code);
        }
        QVERIFY(child > 0);
        int status = 0;
        QElapsedTimer clock;
        clock.start();
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (clock.elapsed() > 30000) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                QFAIL("the child did not end");
            }
            QThread::msleep(10);
        }
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == NoLimit || WEXITSTATUS(status) == NoSwitch)
            QSKIP("a limit of threads can't be imposed here");
        QCOMPARE(WEXITSTATUS(status), int(Refused));
        QCOMPARE(rows(path), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestUserWriter)
#include "tst_userwriter.moc"
