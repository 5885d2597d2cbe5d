/*
 * Drives the contacts operations from files on disk to the finished answer text. The helpers write
 * vCard files and a small SQLite message history. A fresh capability then handles one operation,
 * and its text is compared literally, bullets and order included. QtTest runs init() before each
 * test and each data row, and it points HOME at a new empty folder, so books written by one test
 * are not seen by the next. The helpers resolve their paths when called and must therefore run
 * after init(). The parser, the address normaliser and the database URI are also tested directly.
 */
#include "CapabilityError.h"
#include "ContactsCapability.h"
#include "MessagesFrequency.h"
#include "RpcRouterError.h"
#include "ToolResult.h"
#include "VdirContactStore.h"

#include "AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// QVERIFY returns from the function it stands in, so a failure here is recorded but the calling
// test carries on. An existing file of the same name is truncated. The bytes are flushed when f is
// destroyed, before the caller can search.
void writeCard(const QString& book, const QString& file, const QByteArray& card)
{
    // QDir::homePath() follows HOME, which init() has just changed. This is also the place
    // XDG_DATA_HOME points to, so both variables lead to the same books.
    const QString dir = QDir::homePath() + QLatin1String("/.local/share/contacts/") + book;
    QVERIFY(QDir().mkpath(dir));
    QFile f(dir + QLatin1Char('/') + file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(card);
}

// The body must end with its own line break, or END:VCARD would run on from its last property and
// the card would never close.
QByteArray card(const QByteArray& body)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

// Builds a Messages history with the two tables the ranking reads.
void writeMessages(const QList<std::pair<QString, int>>& handles)
{
    const QString path = MessagesFrequency::databasePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // CREATE TABLE fails on a table that exists, so a history left at this path has to go first.
    QFile::remove(path);
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    QCOMPARE(sqlite3_exec(db,
                          "CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);"
                          "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, handle_id INTEGER);",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // The number serves as ROWID in handle and as handle_id in message, which ties the two tables
    // together. {"+5511999990000", 3} becomes handle 1 and three message rows with handle_id 1.
    int row = 0;
    for (const auto& [id, count] : handles) {
        ++row;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO handle (ROWID, id) VALUES (?, ?)", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, row);
        const QByteArray idUtf8 = id.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and -1 lets it measure up
        // to the terminating NUL.
        sqlite3_bind_text(st, 2, idUtf8.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
        // No total is stored anywhere: a count of 3 exists only as three rows, so the ranking has
        // to count them itself.
        for (int i = 0; i < count; ++i) {
            sqlite3_prepare_v2(db, "INSERT INTO message (handle_id) VALUES (?)", -1, &st, nullptr);
            sqlite3_bind_int(st, 1, row);
            sqlite3_step(st);
            sqlite3_finalize(st);
        }
    }
    // Every statement has been finalized by now. sqlite3_close refuses with SQLITE_BUSY while one
    // is still open.
    sqlite3_close(db);
}

} // namespace

class TestContacts : public QObject
{
    Q_OBJECT

    QByteArray m_realHome;
    // Holds the homes of the whole run and deletes them together when the test object is
    // destroyed.
    QTemporaryDir m_tmp;

    // Builds a new capability for each call, so no state inside the object links two calls of a
    // test. Errors thrown by the operation come out of here as C++ exceptions, which
    // searchFailures() catches.
    QJsonObject call(const QString& op, const QJsonObject& params)
    {
        ContactsCapability cap;
        return awaitTask(cap.handle(op, params));
    }

private Q_SLOTS:
    void initTestCase() { m_realHome = qgetenv("HOME"); }

    void init()
    {
        // A home folder whose path needs escaping in an SQLite URI.
        static int n = 0;
        // The counter is static, so it keeps rising across tests: the first home ends in "#1", the
        // second in "#2". Only "%1" is a place marker for arg(); the "%?" before it stays literal.
        const QString home = m_tmp.path() + QStringLiteral("/o'neil 100%?#%1").arg(++n);
        QVERIFY(QDir().mkpath(home));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QLatin1String("/.local/share")));
    }

    void cleanupTestCase() { qputenv("HOME", m_realHome); }

    // Three cards of different dialects share one buffer: 3.0 with CRLF and a folded phone line,
    // 4.0 with bare LF, and 2.1 with quoted-printable text. Finding three shows that each
    // END:VCARD closes its card whatever the line ending.
    void parsesVCards()
    {
        const QByteArray text =
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Souza;Ana Maria;;;\r\nFN:Ana Maria "
            "Souza\r\nNICKNAME:Aninha,Nana\r\n"
            "ORG:Acme\\, Ltda;TI\r\nitem1.TEL;TYPE=CELL:+55 (11) 98765-\r\n "
            "4321\r\nEMAIL;TYPE=INTERNET:ana@x.com\r\n"
            "NOTE:linha\\nnova\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\nVERSION:4.0\nFN:Zé Ninguém\nTEL;VALUE=uri:tel:+55-21-5555-0000\nEND:VCARD\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Concei=C3=A7=C3=A3o;Jo="
            "\r\n=C3=A3o\r\n"
            "END:VCARD\r\n";
        const auto cards = VdirContactStore::parse(text);
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0].givenName, QStringLiteral("Ana Maria"));
        QCOMPARE(cards[0].familyName, QStringLiteral("Souza"));
        // Only the first of the comma-separated nicknames is kept.
        QCOMPARE(cards[0].nickname, QStringLiteral("Aninha"));
        // "\," is an escaped comma and belongs to the name, while the plain ";" ends the first
        // component, so the unit "TI" is dropped.
        QCOMPARE(cards[0].organization, QStringLiteral("Acme, Ltda"));
        // The "item1." group prefix does not hide the property, and the fold (a line break plus
        // one space) vanishes, joining "98765-" and "4321".
        QCOMPARE(cards[0].phoneNumbers, QStringList{QStringLiteral("+55 (11) 98765-4321")});
        QCOMPARE(cards[0].emailAddresses, QStringList{QStringLiteral("ana@x.com")});
        // This card has no N line, so the whole FN text lands in the given name instead of being
        // split.
        QCOMPARE(cards[1].givenName, QStringLiteral("Zé Ninguém"));
        QCOMPARE(cards[1].phoneNumbers, QStringList{QStringLiteral("+55-21-5555-0000")});
        // The bytes C3 A7 and C3 A3 are UTF-8 for "ç" and "ã". They must be joined as bytes before
        // decoding, because each letter spans two escapes.
        QCOMPARE(cards[2].familyName, QStringLiteral("Conceição"));
        QCOMPARE(cards[2].givenName, QStringLiteral("João"));
    }

    // The mark is a literal of its own because a hex escape takes every hex digit that follows:
    // "\xBF" directly before "BEGIN" would swallow the B and the E. In the TEL line the value
    // starts at the first colon outside quotes, after "sala 2", not at the one behind "Trabalho".
    void parsesByteOrderMarkAndQuotedParameters()
    {
        // Exported files often start with a byte order mark; a quoted parameter may hold ":" or ";".
        const QByteArray text = "\xEF\xBB\xBF"
                                "BEGIN:VCARD\r\nVERSION:4.0\r\nN:Reis;Caio;;;\r\n"
                                "TEL;TYPE=\"cell\";LABEL=\"Trabalho: SP; sala 2\":+55 11 3333-4444\r\n"
                                "END:VCARD\r\n";
        const auto cards = VdirContactStore::parse(text);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].givenName, QStringLiteral("Caio"));
        QCOMPARE(cards[0].phoneNumbers, QStringList{QStringLiteral("+55 11 3333-4444")});
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("key");
        // Punctuation and the country code go, leaving 11 of 13 digits, so a number saved with +55
        // and one logged without it share a key.
        QTest::newRow("phone with country code") << "+55 (11) 98765-4321"
                                                 << "11987654321";
        QTest::newRow("short") << "5555"
                               << "5555";
        // Blanks are removed inside the address as well as around it, and letters are lowered.
        QTest::newRow("email") << " Ana @X.com "
                               << "ana@x.com";
        // Digits outside ASCII are neither converted nor dropped.
        QTest::newRow("arabic-indic digits") << "\u0661\u0662\u0663"
                                             << "\u0661\u0662\u0663";
    }

    void normalize()
    {
        QFETCH(QString, address);
        QFETCH(QString, key);
        QCOMPARE(ContactsCapability::normalize(address), key);
    }

    void withoutAddressBooks()
    {
        // The missing address books are reported before the missing name is noticed: with a book
        // present, an empty name is an error instead.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("search"), {})),
                 QStringLiteral("Permissão de Contatos não concedida — peça ao usuário para liberar em "
                                "Permissões (escudo)."));
        // The frequent operation needs only the history. With no card to match, the handle is
        // printed both as name and as address.
        writeMessages({{QStringLiteral("+5511999990000"), 3}});
        QCOMPARE(
            ToolResult::firstText(call(QStringLiteral("frequent"), {})),
            QStringLiteral(
                "Contatos mais frequentes (Mensagens):\n• +5511999990000 — +5511999990000 · 3 mensagens"));
    }

    void searchFailures()
    {
        // One card is needed to get past the answer for missing address books and reach the check
        // of the name.
        writeCard(QStringLiteral("pessoal"), QStringLiteral("a.vcf"), card("N:Souza;Ana;;;\r\n"));
        try {
            call(QStringLiteral("search"), {{"name", " \t "}});
            QFAIL("no error");
        } catch (const CapabilityError& e) {
            QCOMPARE(e.errorCode(), QStringLiteral("failed"));
            QCOMPARE(e.message(), QStringLiteral("contacts.search: 'name' é obrigatório."));
        }
        // No match is an ordinary answer, not an error, and it quotes the name with its outer
        // blanks trimmed.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("search"), {{"name", "  Beto "}})),
                 QStringLiteral("Nenhum contato encontrado para \"Beto\"."));
        // An unknown operation throws the router's error type, not the capability's.
        try {
            call(QStringLiteral("lookup"), {});
            QFAIL("no error");
        } catch (const RpcRouterError& e) {
            QCOMPARE(e.message(), QStringLiteral("MethodNotFound: contacts.lookup"));
        }
    }

    void searchRanksByMessages()
    {
        writeCard(QStringLiteral("a"), QStringLiteral("1.vcf"),
                  card("N:Lima;Ana;;;\r\nEMAIL:Ana.Lima@X.com\r\n"));
        writeCard(QStringLiteral("a"), QStringLiteral("2.vcf"),
                  card("N:Souza;Ana;;;\r\nTEL:+55 (11) 98765-4321\r\nTEL:(+55) 21 5555 0000\r\n"));
        writeCard(QStringLiteral("b"), QStringLiteral("3.vcf"), card("N:;Ana;;;\r\nORG:Firma\r\n"));
        writeCard(QStringLiteral("b"), QStringLiteral("4.vcf"),
                  card("N:Costa;Bruno;;;\r\nTEL:11987654321\r\n"));

        // Without a history the store's order stands.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("search"), {{"name", "ana"}})),
                 QStringLiteral("• Ana Lima · email: Ana.Lima@X.com\n"
                                "• Ana Souza · tel: +55 (11) 98765-4321, (+55) 21 5555 0000\n• Ana"));

        // The counts of a contact's addresses are added up: Ana Souza has 4 + 3 = 7 through two
        // numbers and passes Ana Lima's 5, which the largest single count would not allow.
        // Matching uses normalised keys, so letter case and "(+55)" make no difference. The Ana
        // without addresses scores nothing and stays last.
        writeMessages({{QStringLiteral("ana.lima@x.com"), 5},
                       {QStringLiteral("11987654321"), 4},
                       {QStringLiteral("+552155550000"), 3}});
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("search"), {{"name", "ANA"}})),
                 QStringLiteral("• Ana Souza · tel: +55 (11) 98765-4321, (+55) 21 5555 0000\n"
                                "• Ana Lima · email: Ana.Lima@X.com\n• Ana"));
    }

    // Soft line breaks join only inside a quoted-printable value, however many there are; a value
    // that merely mentions the encoding, or ends in "=", does not swallow the next line.
    void softBreaksJoinOnlyQuotedPrintableValues()
    {
        QByteArray note = "NOTE;ENCODING=QUOTED-PRINTABLE:";
        // Each round adds two letters and a soft break, so the 20000 pieces plus "fim" form a
        // single value of 40003 characters.
        for (int i = 0; i < 20000; ++i)
            note += "ab=\r\n";
        note += "fim\r\n";
        const QByteArray text =
            "BEGIN:VCARD\r\nVERSION:2.1\r\n" + note +
            "N;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Concei=\r\n=C3=A7=C3=A3o;Jo=\r\n=C3=A3o\r\n"
            "ORG:quoted-printable=\r\nTEL:123\r\nEMAIL:a=\r\nEND:VCARD\r\n";
        const auto cards = VdirContactStore::parse(text);
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].familyName, QStringLiteral("Conceição"));
        QCOMPARE(cards[0].givenName, QStringLiteral("João"));
        // The encoding is named in the value here, not in a parameter, so the final "=" is text
        // and TEL stays a line of its own.
        QCOMPARE(cards[0].organization, QStringLiteral("quoted-printable="));
        QCOMPARE(cards[0].phoneNumbers, QStringList{QStringLiteral("123")});
        // Had this "=" joined the next line, END:VCARD would have become part of the address.
        QCOMPARE(cards[0].emailAddresses, QStringList{QStringLiteral("a=")});
    }

    // Address books are written by other programs: a FIFO, a device or a huge file among the
    // cards is skipped (and logged) like a malformed one, and the other contacts are still found.
    void unusableCardsAreSkipped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "FIFO";
        QTest::newRow("link to a FIFO") << "link to a FIFO";
        QTest::newRow("link to the zero device") << "link to the zero device";
        QTest::newRow("oversized") << "oversized";
    }

    void unusableCardsAreSkipped()
    {
        QFETCH(QString, kind);
        writeCard(QStringLiteral("a"), QStringLiteral("1.vcf"), card("N:Lima;Ana;;;\r\n"));
        // The unusable file sits in the same book as the good card.
        const QString path = QDir::homePath() + QLatin1String("/.local/share/contacts/a/0.vcf");
        const QString fifo = QDir::homePath() + QLatin1String("/fifo");
        if (kind == QLatin1String("FIFO")) {
            // Opening a FIFO for reading normally blocks until someone writes, and nobody does
            // here, so a plain open would hang the search.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else if (kind == QLatin1String("link to a FIFO")) {
            // This FIFO lies outside the book and is reached only through the link, so the file
            // type has to be judged on the link's target.
            QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
            QVERIFY(QFile::link(fifo, path));
        } else if (kind == QLatin1String("link to the zero device")) {
            // The zero device never reaches an end, so reading it to the end would not finish.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            // The note alone is 16 MiB plus one byte. "Ana Grande" matches the search too, so
            // reading this card would add a second line to the answer.
            writeCard(QStringLiteral("a"), QStringLiteral("0.vcf"),
                      card("N:Lima;Ana Grande;;;\r\nNOTE:" + QByteArray((16 << 20) + 1, 'x') + "\r\n"));
        }
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("search"), {{"name", "ana"}})),
                 QStringLiteral("• Ana Lima"));
    }

    // The counterpart to the oversized card: 3 MiB on a single line, as an embedded picture may
    // be, must still be accepted.
    void cardWithALargePhotoIsFound()
    {
        writeCard(QStringLiteral("a"), QStringLiteral("foto.vcf"),
                  card("N:Prado;Davi;;;\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(3 << 20, 'A') + "\r\n"));
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("search"), {{"name", "davi"}})),
                 QStringLiteral("• Davi Prado"));
    }

    void searchAnswersTenAtMost()
    {
        for (int i = 0; i < 12; ++i)
            writeCard(QStringLiteral("a"), QStringLiteral("%1.vcf").arg(i, 2, 10, QLatin1Char('0')),
                      card("N:Silva;Carla " + QByteArray::number(i) + ";;;\r\n"));
        writeCard(QStringLiteral("a"), QStringLiteral("x.vcf"), card("N:;;;;\r\n"));
        // Each contact takes one line and there is no heading, so twelve matches shortened to ten
        // give exactly ten lines.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("search"), {{"name", "silva"}}))
                     .split(QLatin1Char('\n'))
                     .size(),
                 10);
    }

    void frequent()
    {
        writeCard(QStringLiteral("a"), QStringLiteral("1.vcf"),
                  card("N:Souza;Ana;;;\r\nTEL:+55 11 98765-4321\r\n"));
        writeCard(QStringLiteral("a"), QStringLiteral("2.vcf"), card("NICKNAME:Bia\r\nEMAIL:bia@x.com\r\n"));
        QList<std::pair<QString, int>> many;
        // Gives h0 to h14 falling counts from 100 to 86. The two largest, 200 and 150, are
        // appended last, so the order of the rows cannot pass for a ranking.
        for (int i = 0; i < 15; ++i)
            many.append({QStringLiteral("h%1@x.com").arg(i), 100 - i});
        many.append({QStringLiteral("11987654321"), 200});
        many.append({QStringLiteral("BIA@x.com"), 150});
        writeMessages(many);

        QStringList lines =
            ToolResult::firstText(call(QStringLiteral("frequent"), {})).split(QLatin1Char('\n'));
        // One heading and the default of 12 entries, out of 17 handles.
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines[0], QStringLiteral("Contatos mais frequentes (Mensagens):"));
        // The name comes from the card, but the address is printed as the history has it, without
        // +55.
        QCOMPARE(lines[1], QStringLiteral("• Ana Souza — 11987654321 · 200 mensagens"));
        QCOMPARE(lines[2],
                 QStringLiteral("• BIA@x.com — BIA@x.com · 150 mensagens")); // a nickname is not a name here
        // A negative limit lifts the cap: 17 handles and the heading make 18 lines.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("frequent"), {{"limit", -1}}))
                     .split(QLatin1Char('\n'))
                     .size(),
                 18);
        // Whole numbers past the 32-bit range are clamped, not taken for a missing limit.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("frequent"), {{"limit", -1e19}}))
                     .split(QLatin1Char('\n'))
                     .size(),
                 18);
        // 1e19 exceeds 2^63, about 9.2e18, so it does not fit a signed 64-bit integer either.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("frequent"), {{"limit", 1e19}}))
                     .split(QLatin1Char('\n'))
                     .size(),
                 18);
        // A limit of 0 yields no entries, and an empty result gets the same answer as an
        // unreadable history.
        QCOMPARE(
            ToolResult::firstText(call(QStringLiteral("frequent"), {{"limit", 0}})),
            QStringLiteral("Não consegui ler o histórico de conversas (precisa de Acesso Total ao Disco em "
                           "Permissões). Use contacts.search pelo nome."));
        // A limit given as text is ignored and the default of 12 applies.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("frequent"), {{"limit", "3"}}))
                     .split(QLatin1Char('\n'))
                     .size(),
                 13);
    }

    void unreadableHistory()
    {
        QVERIFY(QDir().mkpath(QFileInfo(MessagesFrequency::databasePath()).path()));
        QFile f(MessagesFrequency::databasePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // SQLite opens a file lazily, so such content is normally noticed at the first query
        // rather than on opening.
        f.write("not a database");
        f.close();
        QVERIFY(MessagesFrequency::topHandles(10).isEmpty());
        QVERIFY(ToolResult::firstText(call(QStringLiteral("frequent"), {}))
                    .startsWith(QStringLiteral("Não consegui ler")));

        // A FIFO in its place answers at once.
        QVERIFY(QFile::remove(MessagesFrequency::databasePath()));
        QVERIFY(::mkfifo(QFile::encodeName(MessagesFrequency::databasePath()).constData(), 0600) == 0);
        writeCard(QStringLiteral("a"), QStringLiteral("1.vcf"), card("N:Lima;Ana;;;\r\n"));
        // The ranking is optional for a search: without a usable history the contact is still
        // found.
        QCOMPARE(ToolResult::firstText(call(QStringLiteral("search"), {{"name", "ana"}})),
                 QStringLiteral("• Ana Lima"));
        QVERIFY(MessagesFrequency::topHandles(10).isEmpty());
    }

    void uriEscapesThePath()
    {
        // In a URI "?" starts the query, "#" the fragment and "%" an escape, so left as they are
        // they would cut or alter the path; the slashes stay. immutable=1 tells SQLite that the
        // file will not change, so it takes no locks.
        QCOMPARE(MessagesFrequency::databaseUri(QStringLiteral("/h/o'n 100%?#/c.db")),
                 QStringLiteral("file:/h/o%27n%20100%25%3F%23/c.db?immutable=1"));
    }
};

QTEST_GUILESS_MAIN(TestContacts)
#include "test_contacts.moc"
