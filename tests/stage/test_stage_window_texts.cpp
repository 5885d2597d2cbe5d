// The texts and sizes the file-manager and spreadsheet windows derive from their data.
#include "FinderText.h"
#include "PathText.h"
#include "SheetText.h"

#include <QTest>

class WindowTextsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window titles and the code editor's file kind come from these two.
    void pathText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("extension");
        QTest::newRow("file") << "/home/ana/relatorio.pdf" << "relatorio.pdf" << "pdf";
        QTest::newRow("folder with a slash") << "/home/ana/Documentos/" << "Documentos" << "";
        QTest::newRow("root") << "/" << "/" << "";
        QTest::newRow("slashes only") << "//" << "/" << "";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("bare name") << "notas.txt" << "notas.txt" << "txt";
        QTest::newRow("doubled slash") << "a//b.sh" << "b.sh" << "sh";
        QTest::newRow("two dots") << "/tmp/dados.tar.gz" << "dados.tar.gz" << "gz";
        QTest::newRow("hidden file") << "/home/ana/.zshrc" << ".zshrc" << "";
        QTest::newRow("dot in a folder only") << "/etc/conf.d/rede" << "rede" << "";
        QTest::newRow("trailing dot") << "/tmp/arquivo." << "arquivo." << "";
        QTest::newRow("address with a query") << "https://x.com/a/script.py?raw=1" << "script.py?raw=1"
                                              << "py?raw=1";
        QTest::newRow("capitals kept") << "/src/MAIN.PY" << "MAIN.PY" << "PY";
    }
    void pathText()
    {
        QFETCH(QString, path);
        QFETCH(QString, last);
        QFETCH(QString, extension);
        QCOMPARE(PathText::lastPathComponent(path), last);
        QCOMPARE(PathText::pathExtension(path), extension);
    }

    void columnLetters_data()
    {
        QTest::addColumn<qsizetype>("index");
        QTest::addColumn<QString>("letters");
        QTest::newRow("first") << qsizetype(0) << "A";
        QTest::newRow("second") << qsizetype(1) << "B";
        QTest::newRow("last single") << qsizetype(25) << "Z";
        QTest::newRow("first double") << qsizetype(26) << "AA";
        QTest::newRow("AB") << qsizetype(27) << "AB";
        QTest::newRow("AD, the 30th") << qsizetype(29) << "AD";
        QTest::newRow("AZ") << qsizetype(51) << "AZ";
        QTest::newRow("BA") << qsizetype(52) << "BA";
        QTest::newRow("last double") << qsizetype(701) << "ZZ";
        QTest::newRow("first triple") << qsizetype(702) << "AAA";
        QTest::newRow("last triple") << qsizetype(18277) << "ZZZ";
        QTest::newRow("first quadruple") << qsizetype(18278) << "AAAA";
        QTest::newRow("the 50,000th") << qsizetype(49999) << "BUYB";
        QTest::newRow("negative") << qsizetype(-1) << "";
    }
    void columnLetters()
    {
        QFETCH(qsizetype, index);
        QFETCH(QString, letters);
        QCOMPARE(SheetText::columnLetter(index), letters);
    }

    void columnCount_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QList<QStringList>>("rows");
        QTest::addColumn<qsizetype>("count");
        QTest::newRow("empty") << QStringList() << QList<QStringList>() << qsizetype(0);
        QTest::newRow("header only") << QStringList{"a", "b", "c"} << QList<QStringList>() << qsizetype(3);
        QTest::newRow("rows shorter than the header")
            << QStringList{"a", "b", "c"} << QList<QStringList>{{"1"}, {"1", "2"}} << qsizetype(3);
        QTest::newRow("a row longer than the header")
            << QStringList{"a"} << QList<QStringList>{{"1", "2", "3", "4"}, {"1"}} << qsizetype(4);
        QTest::newRow("no header") << QStringList() << QList<QStringList>{{"1", "2"}} << qsizetype(2);
        // The long row is the 14th: it does not show, and it still widens the grid.
        QList<QStringList> rows(13, QStringList{"1", "2"});
        rows.append(QStringList{"1", "2", "3", "4", "5"});
        QTest::newRow("a long row beyond the first 12") << QStringList{"a", "b"} << rows << qsizetype(5);
    }
    void columnCount()
    {
        QFETCH(QStringList, columns);
        QFETCH(QList<QStringList>, rows);
        QFETCH(qsizetype, count);
        QCOMPARE(SheetText::columnCount(columns, rows), count);
    }

    void sheetTexts()
    {
        QCOMPARE(SheetText::windowTitle(QStringLiteral("vendas.csv")), QStringLiteral("vendas.csv — Excel"));
        QCOMPARE(SheetText::windowTitle(QString()), QStringLiteral(" — Excel"));

        QCOMPARE(SheetText::formulaText(QStringLiteral("=SOMA(C2:C13)"), {"Cliente"}), QStringLiteral("=SOMA(C2:C13)"));
        QCOMPARE(SheetText::formulaText(std::nullopt, {"Cliente", "Valor"}), QStringLiteral("Cliente"));
        QCOMPARE(SheetText::formulaText(std::nullopt, {}), QString());
        // A formula that is present but empty wins over the header.
        QCOMPARE(SheetText::formulaText(QString(), {"Cliente"}), QString());

        QCOMPARE(SheetText::rowCounter(0, 0), QString());
        QCOMPARE(SheetText::rowCounter(12, 12), QString());
        QCOMPARE(SheetText::rowCounter(13, 12), QStringLiteral("mostrando 12 de 13"));
        QCOMPARE(SheetText::rowCounter(10000, 12), QStringLiteral("mostrando 12 de 10000"));
        QCOMPARE(SheetText::rowCounter(13, -1), QString());
    }

    void finderTitle_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("folder") << "/home/ana/Documentos" << "Documentos";
        QTest::newRow("trailing slash") << "/home/ana/Documentos/" << "Documentos";
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("doubled root") << "//" << "/";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("relative name") << "Documentos" << "Documentos";
        QTest::newRow("accents and blanks") << "/home/ana/Área de Trabalho" << "Área de Trabalho";
    }
    void finderTitle()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(FinderText::title(path), title);
    }

    void kindLabels_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<QString>("label");
        QTest::newRow("folder") << "folder" << true << "Pasta";
        QTest::newRow("pdf") << "pdf" << false << "PDF";
        QTest::newRow("xls") << "xls" << false << "Planilha";
        QTest::newRow("doc") << "doc" << false << "Documento";
        QTest::newRow("generic file") << "generic" << false << "Arquivo";
        QTest::newRow("generic folder") << "generic" << true << "Pasta";
        // The comparison is exact: another letter case is not a known kind.
        QTest::newRow("Folder") << "Folder" << false << "Arquivo";
        QTest::newRow("Pdf, a folder") << "Pdf" << true << "Pasta";
        QTest::newRow("empty") << "" << false << "Arquivo";
    }
    void kindLabels()
    {
        QFETCH(QString, kind);
        QFETCH(bool, isDir);
        QFETCH(QString, label);
        QCOMPARE(FinderText::kindLabel(kind, isDir), label);
    }

    void overflowText_data()
    {
        QTest::addColumn<qsizetype>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qsizetype(0) << "";
        QTest::newRow("13") << qsizetype(13) << "";
        QTest::newRow("14") << qsizetype(14) << "";
        QTest::newRow("15") << qsizetype(15) << "… e mais 1 item";
        QTest::newRow("16") << qsizetype(16) << "… e mais 2 itens";
        QTest::newRow("40") << qsizetype(40) << "… e mais 26 itens";
        // Plain decimal, without grouping.
        QTest::newRow("100000") << qsizetype(100000) << "… e mais 99986 itens";
    }
    void overflowText()
    {
        QFETCH(qsizetype, rows);
        QFETCH(QString, text);
        QCOMPARE(FinderText::overflowText(rows, std::min<qsizetype>(rows, 14)), text);
    }
};

QTEST_GUILESS_MAIN(WindowTextsTest)
#include "test_stage_window_texts.moc"
