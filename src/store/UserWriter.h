// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "store/LocalStore.h"
#include "store/Sqlite.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <span>
#include <vector>

// The values one import line gives a user. The user number is always written; a field left unset is not assigned:
// a found record keeps its value, a new record has none.
struct UserWrite {
    QString userNumber;
    std::optional<QString> name;
    std::optional<QString> assetNumber;
    std::optional<QString> longitude;
    std::optional<QString> latitude;
    std::optional<QString> address;
    std::optional<QString> rawPosition; // the area server's position text, as it came
};

// The same line as views into text that the caller keeps alive until write() returns: a large import then makes no
// copy of its values. The optional fields in UserWrite's order: name, assetNumber, longitude, latitude, address,
// rawPosition.
struct UserWriteView {
    QStringView userNumber;
    std::array<std::optional<QStringView>, 6> fields;
};

// Finds a user by user number (the first by id) and overwrites it, or adds one, for a stream of import lines.
//
// Lines are committed in groups: a group closes after 1000 lines or 100 ms, whichever comes first, so a crash loses
// at most the group in hand and a large import doesn't pay one disk sync per line. A line that the database refuses
// (a constraint) is undone alone (SQLite undoes a failed statement by itself) and counted as not stored. Should the
// disk, the file or the memory fail a line or the group's commit, the group is written again once from the lines
// the writer kept of it: a one-off fault costs nothing. When the second try fails too, the writer stops there: the
// groups before stay, this one and every later line count as not stored, so the file holds a prefix of the lines
// in order, never one with a hole in it.
//
// The hot path binds its texts as UTF-8 without copying them: a few hundred thousand lines pay for every copy and
// conversion in between. The one copy made is of the encoded bytes into the group's kept lines, in one buffer that
// the next group reuses. Into a table that was empty, a user number the writer hasn't written yet is added without
// being looked up, for as long as no other connection has committed to the file.
class UserWriter final {
public:
    // Writes through the store's own connection, on the store's thread.
    explicit UserWriter(LocalStore& store);
    // Writes through a connection of the caller's thread (a writer thread opens one of its own).
    explicit UserWriter(Sqlite::Connection& db);
    ~UserWriter();
    UserWriter(const UserWriter&) = delete;
    UserWriter& operator=(const UserWriter&) = delete;

    // False when the writer could not even start (lastFailure() says why); then nothing is written.
    bool isReady() const { return m_ready; }
    // False when this line was not stored.
    bool write(const UserWrite& user);
    bool write(const UserWriteView& user);
    // Writes the lines in order, each as write() would, but adds new users several to one statement, which costs
    // SQLite much less than a statement each. `stored`, when given, receives for each line what write() would have
    // answered for it.
    void writeAll(std::span<const UserWriteView> lines, std::vector<bool>* stored = nullptr);
    // Commits the group in hand. False when it could not be committed: its lines are then counted as not stored.
    bool finish();
    // Whether a failure that writing the group again could not get past ended the writing.
    bool stopped() const { return m_stopped; }
    // How long until the group in hand is due to be committed (zero or less: it is due); nullopt when no group is
    // open. A group is otherwise committed at the line after it is due, which may be long in coming.
    std::optional<qint64> msUntilGroupDue() const;

    qint64 written() const { return m_written; }
    qint64 notStored() const { return m_notStored; }
    // The last failure seen, for the operator's message.
    StoreFailure lastFailure() const { return m_lastFailure; }

private:
    static constexpr int fieldCount = 6; // the optional fields, in UserWrite's order
    using Mask = unsigned;

    // What became of one line.
    enum class Outcome { Stored, Refused, GroupLost };

    void start();
    bool begin();
    bool commit();
    Sqlite::Statement prepare(const QString& sql);
    Sqlite::Statement* updateFor(Mask mask);
    Sqlite::Statement* insertFor(Mask mask);
    Sqlite::Statement* insertManyFor(Mask mask);
    void noteFailure() { m_lastFailure = m_db.explainFailure(); }
    // Tells writeAll()'s caller, when it asked, what became of one of its lines.
    void answer(size_t line, bool stored);
    void encode(const UserWriteView& user);
    Outcome store(Mask mask);
    // Runs a statement whose values went in (bound) and readies it for the next: false when it did not run.
    bool runBound(Sqlite::Statement* statement, bool bound);
    static Mask maskOf(const UserWriteView& user);
    bool lineCanGo();
    bool writeEncoded(Mask mask);
    void commitIfDue();
    void storeNewLines();
    void keep(Mask mask);
    bool writeGroupAgain();
    void stop();
    qint64 dataVersion();

    Sqlite::Connection& m_db;
    bool m_ready = false;
    std::optional<Sqlite::Transaction> m_group; // the group in hand
    int m_groupLines = 0;
    QElapsedTimer m_groupAge;
    // The group's stored lines as encoded, to write it again: each line's mask and the sizes of its texts (the user
    // number, then the optional fields; -1 for one not assigned), their bytes one after another.
    struct KeptLine {
        Mask mask;
        std::array<qsizetype, 1 + fieldCount> sizes;
    };
    std::vector<KeptLine> m_kept;
    QByteArray m_keptBytes;
    // The last m_newLines kept lines are not stored yet: users surely new, all with the fields of m_newMask, that go
    // into the table together. Only ever non-zero inside writeAll().
    int m_newLines = 0;
    Mask m_newMask = 0;
    size_t m_newFirst = 0; // the place of the first of them among writeAll()'s lines
    // writeAll()'s answer for each of its lines, while it runs and was asked for one.
    std::vector<bool>* m_answers = nullptr;
    bool m_stopped = false;
    qint64 m_written = 0;
    qint64 m_notStored = 0;
    StoreFailure m_lastFailure = StoreFailure::None;

    // The line in hand as UTF-8, the file's own encoding, so SQLite binds it without converting or copying it.
    QByteArray m_utf8;
    std::array<QByteArrayView, 1 + fieldCount> m_encoded; // the user number, then the optional fields

    // The hashes of the user numbers written, folded to 32 bits, in one open table: asked for every line, where a
    // QSet of a few hundred thousand hashes costs several cache misses a look-up, this costs about one.
    class Fingerprints {
    public:
        static quint32 of(size_t hash);
        bool contains(quint32 print) const;
        void insert(quint32 print);
        bool add(quint32 print); // insert(), and true when it was not there yet

    private:
        size_t slotOf(quint32 print) const; // its slot, or the empty one where it would go
        std::vector<quint32> m_slots;       // 0: empty; a power of two of them
        size_t m_count = 0;
    };

    // True while the table holds only users this writer added (it was empty at the start and no other connection
    // has committed since); m_ours then holds the hashes of their user numbers.
    bool m_onlyOurs = false;
    Fingerprints m_ours;
    qint64 m_version = -1;
    Sqlite::Statement m_dataVersion;

    Sqlite::Statement m_find;
    std::array<Sqlite::Statement, 1 << fieldCount> m_updates;
    std::array<Sqlite::Statement, 1 << fieldCount> m_inserts;
    std::array<Sqlite::Statement, 1 << fieldCount> m_manyInserts;
};
