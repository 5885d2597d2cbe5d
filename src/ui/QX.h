#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The application's one palette. Every token has a light and a dark value; the `appearance`
// property picks which one every token returns, and `changed` tells bindings to re-read.
class QX : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(Appearance appearance READ appearance WRITE setAppearance NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QStringList tokenNames READ tokenNames CONSTANT)

    Q_PROPERTY(QColor bg READ bg NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor orangeStrong READ orangeStrong NOTIFY changed)
    Q_PROPERTY(QColor navy READ navy NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QColor ok READ ok NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor consoleBg READ consoleBg NOTIFY changed)
    Q_PROPERTY(QColor orangeInk READ orangeInk NOTIFY changed)
    Q_PROPERTY(QColor orangeSoft READ orangeSoft NOTIFY changed)
    Q_PROPERTY(QColor blue READ blue NOTIFY changed)
    Q_PROPERTY(QColor codeBg READ codeBg NOTIFY changed)
    Q_PROPERTY(QColor codeBorder READ codeBorder NOTIFY changed)
    Q_PROPERTY(QColor orangeBg READ orangeBg NOTIFY changed)
    Q_PROPERTY(QColor blueBg READ blueBg NOTIFY changed)
    Q_PROPERTY(QColor okBg READ okBg NOTIFY changed)
    Q_PROPERTY(QColor redBg READ redBg NOTIFY changed)
    Q_PROPERTY(QColor track READ track NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor onColor READ onColor NOTIFY changed)
    Q_PROPERTY(QColor wallInk READ wallInk NOTIFY changed)
    Q_PROPERTY(QColor wallSky1 READ wallSky1 NOTIFY changed)
    Q_PROPERTY(QColor wallSky2 READ wallSky2 NOTIFY changed)
    Q_PROPERTY(QColor wallHaze READ wallHaze NOTIFY changed)
    Q_PROPERTY(QColor wallSea1 READ wallSea1 NOTIFY changed)
    Q_PROPERTY(QColor wallSea2 READ wallSea2 NOTIFY changed)
    Q_PROPERTY(QColor wallSea3 READ wallSea3 NOTIFY changed)
    Q_PROPERTY(QColor wallSand READ wallSand NOTIFY changed)
    Q_PROPERTY(QColor wallRock READ wallRock NOTIFY changed)
    Q_PROPERTY(QColor wallGlow READ wallGlow NOTIFY changed)
    Q_PROPERTY(QColor tlRed READ tlRed NOTIFY changed)
    Q_PROPERTY(QColor tlYellow READ tlYellow NOTIFY changed)
    Q_PROPERTY(QColor tlGreen READ tlGreen NOTIFY changed)
    Q_PROPERTY(QColor tlRing READ tlRing NOTIFY changed)
    Q_PROPERTY(QColor macBar READ macBar NOTIFY changed)
    Q_PROPERTY(QColor macBarInk READ macBarInk NOTIFY changed)
    Q_PROPERTY(QColor dockBg READ dockBg NOTIFY changed)
    Q_PROPERTY(QColor dockBd READ dockBd NOTIFY changed)
    Q_PROPERTY(QColor fndSide READ fndSide NOTIFY changed)
    Q_PROPERTY(QColor fndSideInk READ fndSideInk NOTIFY changed)
    Q_PROPERTY(QColor fndMain READ fndMain NOTIFY changed)
    Q_PROPERTY(QColor fndHead READ fndHead NOTIFY changed)
    Q_PROPERTY(QColor fndSel READ fndSel NOTIFY changed)
    Q_PROPERTY(QColor fndSelInk READ fndSelInk NOTIFY changed)
    Q_PROPERTY(QColor fndLine READ fndLine NOTIFY changed)
    Q_PROPERTY(QColor appFolder READ appFolder NOTIFY changed)
    Q_PROPERTY(QColor appPdf READ appPdf NOTIFY changed)
    Q_PROPERTY(QColor appXls READ appXls NOTIFY changed)
    Q_PROPERTY(QColor appDoc READ appDoc NOTIFY changed)
    Q_PROPERTY(QColor excelGreen READ excelGreen NOTIFY changed)
    Q_PROPERTY(QColor xlColhead READ xlColhead NOTIFY changed)
    Q_PROPERTY(QColor xlColheadInk READ xlColheadInk NOTIFY changed)
    Q_PROPERTY(QColor xlGrid READ xlGrid NOTIFY changed)
    Q_PROPERTY(QColor xlCell READ xlCell NOTIFY changed)
    Q_PROPERTY(QColor xlActive READ xlActive NOTIFY changed)
    Q_PROPERTY(QColor psBg READ psBg NOTIFY changed)
    Q_PROPERTY(QColor psInk READ psInk NOTIFY changed)
    Q_PROPERTY(QColor psPrompt READ psPrompt NOTIFY changed)
    Q_PROPERTY(QColor psDir READ psDir NOTIFY changed)

public:
    enum class Appearance { Light, Dark };
    Q_ENUM(Appearance)

    enum class Token {
        Bg,
        Surface,
        Border,
        Text,
        Muted,
        Orange,
        OrangeStrong,
        Navy,
        Tint,
        Ok,
        Red,
        ConsoleBg,
        OrangeInk,
        OrangeSoft,
        Blue,
        CodeBg,
        CodeBorder,
        OrangeBg,
        BlueBg,
        OkBg,
        RedBg,
        Track,
        Scrim,
        OnColor,
        WallInk,
        WallSky1,
        WallSky2,
        WallHaze,
        WallSea1,
        WallSea2,
        WallSea3,
        WallSand,
        WallRock,
        WallGlow,
        TlRed,
        TlYellow,
        TlGreen,
        TlRing,
        MacBar,
        MacBarInk,
        DockBg,
        DockBd,
        FndSide,
        FndSideInk,
        FndMain,
        FndHead,
        FndSel,
        FndSelInk,
        FndLine,
        AppFolder,
        AppPdf,
        AppXls,
        AppDoc,
        ExcelGreen,
        XlColhead,
        XlColheadInk,
        XlGrid,
        XlCell,
        XlActive,
        PsBg,
        PsInk,
        PsPrompt,
        PsDir,
        Count
    };

    // The process-wide instance that QML and C++ share.
    static QX* instance();
    static QX* create(QQmlEngine*, QJSEngine*);

    // The opaque colour a hex text writes (see QX.cpp for the exact reading rules).
    static QColor hex(QStringView text);
    // The same colour with its alpha replaced.
    static QColor hexA(QStringView text, double alpha);

    // A token's value in one appearance, whatever the current one is.
    static QColor value(Token token, Appearance appearance);
    static QString name(Token token);
    static int tokenCount() { return int(Token::Count); }

    Appearance appearance() const { return m_appearance; }
    void setAppearance(Appearance appearance);
    bool dark() const { return m_appearance == Appearance::Dark; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);
    QStringList tokenNames() const;

    QColor color(Token token) const { return value(token, m_appearance); }
    // A token by its name, for views that iterate over the palette; invalid for an unknown name.
    Q_INVOKABLE QColor colorNamed(const QString& name) const;

    QColor bg() const { return color(Token::Bg); }
    QColor surface() const { return color(Token::Surface); }
    QColor border() const { return color(Token::Border); }
    QColor text() const { return color(Token::Text); }
    QColor muted() const { return color(Token::Muted); }
    QColor orange() const { return color(Token::Orange); }
    QColor orangeStrong() const { return color(Token::OrangeStrong); }
    QColor navy() const { return color(Token::Navy); }
    QColor tint() const { return color(Token::Tint); }
    QColor ok() const { return color(Token::Ok); }
    QColor red() const { return color(Token::Red); }
    QColor consoleBg() const { return color(Token::ConsoleBg); }
    QColor orangeInk() const { return color(Token::OrangeInk); }
    QColor orangeSoft() const { return color(Token::OrangeSoft); }
    QColor blue() const { return color(Token::Blue); }
    QColor codeBg() const { return color(Token::CodeBg); }
    QColor codeBorder() const { return color(Token::CodeBorder); }
    QColor orangeBg() const { return color(Token::OrangeBg); }
    QColor blueBg() const { return color(Token::BlueBg); }
    QColor okBg() const { return color(Token::OkBg); }
    QColor redBg() const { return color(Token::RedBg); }
    QColor track() const { return color(Token::Track); }
    QColor scrim() const { return color(Token::Scrim); }
    QColor onColor() const { return color(Token::OnColor); }
    QColor wallInk() const { return color(Token::WallInk); }
    QColor wallSky1() const { return color(Token::WallSky1); }
    QColor wallSky2() const { return color(Token::WallSky2); }
    QColor wallHaze() const { return color(Token::WallHaze); }
    QColor wallSea1() const { return color(Token::WallSea1); }
    QColor wallSea2() const { return color(Token::WallSea2); }
    QColor wallSea3() const { return color(Token::WallSea3); }
    QColor wallSand() const { return color(Token::WallSand); }
    QColor wallRock() const { return color(Token::WallRock); }
    QColor wallGlow() const { return color(Token::WallGlow); }
    QColor tlRed() const { return color(Token::TlRed); }
    QColor tlYellow() const { return color(Token::TlYellow); }
    QColor tlGreen() const { return color(Token::TlGreen); }
    QColor tlRing() const { return color(Token::TlRing); }
    QColor macBar() const { return color(Token::MacBar); }
    QColor macBarInk() const { return color(Token::MacBarInk); }
    QColor dockBg() const { return color(Token::DockBg); }
    QColor dockBd() const { return color(Token::DockBd); }
    QColor fndSide() const { return color(Token::FndSide); }
    QColor fndSideInk() const { return color(Token::FndSideInk); }
    QColor fndMain() const { return color(Token::FndMain); }
    QColor fndHead() const { return color(Token::FndHead); }
    QColor fndSel() const { return color(Token::FndSel); }
    QColor fndSelInk() const { return color(Token::FndSelInk); }
    QColor fndLine() const { return color(Token::FndLine); }
    QColor appFolder() const { return color(Token::AppFolder); }
    QColor appPdf() const { return color(Token::AppPdf); }
    QColor appXls() const { return color(Token::AppXls); }
    QColor appDoc() const { return color(Token::AppDoc); }
    QColor excelGreen() const { return color(Token::ExcelGreen); }
    QColor xlColhead() const { return color(Token::XlColhead); }
    QColor xlColheadInk() const { return color(Token::XlColheadInk); }
    QColor xlGrid() const { return color(Token::XlGrid); }
    QColor xlCell() const { return color(Token::XlCell); }
    QColor xlActive() const { return color(Token::XlActive); }
    QColor psBg() const { return color(Token::PsBg); }
    QColor psInk() const { return color(Token::PsInk); }
    QColor psPrompt() const { return color(Token::PsPrompt); }
    QColor psDir() const { return color(Token::PsDir); }

Q_SIGNALS:
    void changed();
    void reduceMotionChanged();

private:
    explicit QX(QObject* parent = nullptr);

    Appearance m_appearance = Appearance::Light;
    bool m_reduceMotion = false;
};
