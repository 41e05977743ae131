// SPDX-License-Identifier: GPL-3.0-or-later

// The one owner of a database connection on real files: what opening may and may not do, the transaction guard, and
// texts going in and out unchanged.
#include "store/Sqlite.h"
#include "support/StoreFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <new>

using namespace Qt::Literals::StringLiterals;

class TestSqlite : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_path;

    int count(Sqlite::Connection& db) {
        Sqlite::Statement q(db, "SELECT count(*) FROM t");
        return q.isValid() && q.next() ? q.int32(0) : -1;
    }

private Q_SLOTS:
    void init() {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(u"%1.db"_s.arg(QString::fromLatin1(QTest::currentTestFunction())));
    }

    void opensAnExistingFileOnlyUnlessToldToCreate() {
        Sqlite::Connection missing(m_path, Sqlite::Connection::Open::Existing, 100);
        QVERIFY(!missing.isOpen());
        QCOMPARE(missing.failure(), StoreFailure::CannotOpen);
        QVERIFY(!QFile::exists(m_path));

        Sqlite::Connection created(m_path, Sqlite::Connection::Open::ExistingOrCreate, 100);
        QVERIFY(created.isOpen());
        QVERIFY(created.exec("CREATE TABLE t (a)"));
        QVERIFY(QFile::exists(m_path));
        QVERIFY(!created.isReadOnly());
    }

    // Whatever is not committed when the guard goes is undone; a file that another connection holds is waited for
    // and then reported as busy, with no transaction left open.
    void transactionGuard() {
        Sqlite::Connection db(m_path, Sqlite::Connection::Open::ExistingOrCreate, 100);
        QVERIFY(db.exec("CREATE TABLE t (a)"));
        {
            Sqlite::Transaction dropped(db);
            QVERIFY(dropped.isActive());
            QVERIFY(db.exec("INSERT INTO t VALUES (1)"));
            QVERIFY(db.inTransaction());
        }
        QVERIFY(!db.inTransaction());
        QCOMPARE(count(db), 0);
        {
            Sqlite::Transaction kept(db);
            QVERIFY(db.exec("INSERT INTO t VALUES (1)"));
            QVERIFY(kept.commit());
        }
        QCOMPARE(count(db), 1);

        StoreFile::Connection other(m_path);
        QVERIFY(other.exec("BEGIN IMMEDIATE"));
        Sqlite::Transaction refused(db);
        QVERIFY(!refused.isActive());
        QVERIFY(!db.inTransaction());
        QCOMPARE(db.failure(), StoreFailure::Busy);
        QVERIFY(other.exec("ROLLBACK"));
    }

    // A file prepared by someone else: what its schema runs on our statements' behalf can't write SQLite's shadow
    // tables nor use a virtual table, whereas the same statement on a plain connection does both.
    void schemaOfAnotherIsNotTrusted_data() {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QByteArray>("statement");
        QTest::newRow("trigger writes a shadow table") << QByteArray("CREATE TRIGGER t_after AFTER UPDATE ON t BEGIN "
                                                                     "INSERT INTO f_data VALUES (99, x'00'); END")
                                                       << QByteArray("UPDATE t SET a = 2");
        QTest::newRow("trigger writes a virtual table")
            << QByteArray("CREATE TRIGGER t_after AFTER UPDATE ON t BEGIN INSERT INTO f (a) VALUES ('x'); END")
            << QByteArray("UPDATE t SET a = 2");
        QTest::newRow("view reads a virtual table")
            << QByteArray("CREATE VIEW v AS SELECT a FROM f") << QByteArray("SELECT count(*) FROM v");
        QTest::newRow("direct write to a shadow table") << QByteArray() << QByteArray("DELETE FROM f_data");
    }
    void schemaOfAnotherIsNotTrusted() {
        QFETCH(QByteArray, schema);
        QFETCH(QByteArray, statement);
        m_path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".db"_s);
        {
            StoreFile::Connection other(m_path);
            QVERIFY(other.exec("CREATE TABLE t (a); INSERT INTO t VALUES (1); "
                               "CREATE VIRTUAL TABLE f USING fts5(a); INSERT INTO f (a) VALUES ('y')"));
            if (!schema.isEmpty())
                QVERIFY(other.exec(schema.constData()));
        }
        const auto shadowRows = [this] { return StoreFile::scalar(m_path, "SELECT count(*) FROM f_data"); };
        const int before = shadowRows();
        QVERIFY(before > 0);

        Sqlite::Connection db(m_path, Sqlite::Connection::Open::Existing, 100);
        QVERIFY(db.isOpen());
        QVERIFY(!db.exec(statement.constData()));
        QCOMPARE(db.failure(), StoreFailure::WriteFailed);
        QCOMPARE(StoreFile::scalar(m_path, "SELECT a FROM t"), 1);
        QCOMPARE(shadowRows(), before);

        // The same on a connection that trusts the schema: the statement goes through, so it is the connection's
        // guard that stopped it above.
        QVERIFY(StoreFile::execOn(m_path, statement.constData()));
    }

    // Bound as UTF-8 without a copy and read back as the same text: NUL characters, characters outside the BMP and
    // the empty text (which stays text, never NULL).
    void textsComeBackUnchanged_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << u""_s;
        QTest::newRow("nul") << QString(u"03\u00001"_s);
        QTest::newRow("four-byte characters") << u"𠀀𝄞😀"_s;
        QTest::newRow("apostrophe") << u"';drop table t;--"_s;
    }
    void textsComeBackUnchanged() {
        QFETCH(QString, value);
        Sqlite::Connection db(m_path, Sqlite::Connection::Open::ExistingOrCreate, 100);
        QVERIFY(db.exec("CREATE TABLE IF NOT EXISTS t (a)"));
        QVERIFY(db.exec("DELETE FROM t"));
        const QByteArray utf8 = value.toUtf8();
        Sqlite::Statement insert(db, "INSERT INTO t VALUES (?)");
        QVERIFY(insert.bindText(1, utf8));
        QVERIFY(insert.run());
        Sqlite::Statement read(db, "SELECT a, typeof(a) FROM t");
        QVERIFY(read.next());
        QVERIFY(!read.isNull(0));
        QCOMPARE(read.text(0), value);
        QCOMPARE(read.text(1), u"text"_s);
        QVERIFY(!read.next());
        QVERIFY(!read.failed());
    }

    // A function of the program's, called for each row from a statement's WHERE clause: it sees each row's values as
    // they are, its answer filters the rows, a failure or a want of memory fails the statement with SQLite's own
    // code, only the program's statements may call it (never a view or trigger in the file), and it is gone with
    // its guard.
    void functionCalledForEachRow_data() {
        QTest::addColumn<int>("failAt"); // the call that fails; 0: none
        QTest::addColumn<bool>("outOfMemory");
        QTest::addColumn<int>("expectedCode");
        QTest::newRow("every row") << 0 << false << SQLITE_OK;
        QTest::newRow("refused") << 2 << false << SQLITE_ERROR;
        QTest::newRow("out of memory") << 2 << true << SQLITE_NOMEM;
    }
    void functionCalledForEachRow() {
        QFETCH(int, failAt);
        QFETCH(bool, outOfMemory);
        QFETCH(int, expectedCode);
        Sqlite::Connection db(m_path, Sqlite::Connection::Open::ExistingOrCreate, 100);
        QVERIFY(db.exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, a)"));
        QVERIFY(db.exec("DELETE FROM t; INSERT INTO t VALUES (1, 'x'), (2, NULL), (3, '三'), (4, 7)"));
        struct Seen {
            int failAt;
            bool outOfMemory;
            QList<qint64> ids;
            QList<QByteArray> texts;
        } seen{failAt, outOfMemory, {}, {}};
        const auto call = [](void* context, sqlite3_value** values) {
            auto& s = *static_cast<Seen*>(context);
            s.ids.append(Sqlite::Function::int64(values[0]));
            s.texts.append(Sqlite::Function::utf8(values[1]).toByteArray());
            if (s.ids.size() == s.failAt) {
                if (s.outOfMemory)
                    throw std::bad_alloc();
                return Sqlite::Function::Answer::Failed;
            }
            return s.ids.back() % 2 == 1 ? Sqlite::Function::Answer::Yes : Sqlite::Function::Answer::No;
        };
        {
            const Sqlite::Function function(db, "test_row", 2, call, &seen);
            QVERIFY(function.isValid());
            Sqlite::Statement q(db, "SELECT id FROM t WHERE test_row(id, a) ORDER BY id");
            QList<qint64> rows;
            while (q.next())
                rows.append(q.int64(0));
            QCOMPARE(q.failed(), expectedCode != SQLITE_OK);
            if (expectedCode == SQLITE_OK) {
                QCOMPARE(rows, (QList<qint64>{1, 3}));
                QCOMPARE(seen.texts, (QList<QByteArray>{"x", "", "三", "7"}));
            } else {
                QCOMPARE(db.lastFailureCode() & 0xff, expectedCode);
                QCOMPARE(seen.ids.size(), failAt);
            }
            QVERIFY(db.exec("DROP VIEW IF EXISTS v; CREATE VIEW v AS SELECT test_row(id, a) FROM t"));
            QVERIFY(!Sqlite::Statement(db, "SELECT * FROM v").run());
        }
        QVERIFY(!Sqlite::Statement(db, "SELECT test_row(1, 2)").isValid());
    }
};

QTEST_GUILESS_MAIN(TestSqlite)
#include "tst_sqlite.moc"
