/*
 * Turns a table of named colour tokens into light and dark palettes and serves them by token or by
 * name. kTokens is the single source: palette() resolves it once into two arrays indexed by
 * QX::Token, and value(), name() and colorNamed() use the same index. The shared QX object adds
 * the state, namely the current appearance and reduce-motion, and signals when either changes.
 */
#include "QX.h"

#include <QJSEngine>

#include <array>
#include <limits>

namespace {

// One colour in one appearance. hex stays null in derived tokens, where palette() does not read
// it.
struct Variant
{
    const char16_t* hex = nullptr;
    double alpha = -1; // below 0: opaque
};

struct TokenDef
{
    const char* name;
    Variant light;
    // Count stands for "no base": the token then uses its own light and dark colours, and factor
    // is ignored.
    Variant dark;
    // A derived token is another token at an opacity factor, in both appearances.
    QX::Token base = QX::Token::Count;
    double factor = 1;
};

// Rows stand in the order of QX::Token, because a token's number is its row index. A new token
// needs its row at the same position as its enumerator.
constexpr TokenDef kTokens[] = {
    {"bg", {u"FBFAF7", -1}, {u"0C1220", -1}},
    {"surface", {u"FFFFFF", -1}, {u"141C2E", -1}},
    {"border", {u"EAE4DA", -1}, {u"26324B", -1}},
    {"text", {u"17212E", -1}, {u"E8EEF7", -1}},
    {"muted", {u"6B7683", -1}, {u"93A0B4", -1}},
    {"orange", {u"E8641A", -1}, {u"F2803A", -1}},
    {"orangeStrong", {u"C9520F", -1}, {u"F2803A", -1}},
    {"navy", {u"0E2440", -1}, {u"C7D8F5", -1}},
    {"tint", {u"FCEBDD", -1}, {u"1B2740", -1}},
    {"ok", {u"1E8E5A", -1}, {u"3FBE86", -1}},
    {"red", {u"E5484D", -1}, {u"F26670", -1}},
    {"consoleBg", {u"F6F4EF", -1}, {u"0A0F1B", -1}},
    {"orangeInk", {u"B45309", -1}, {u"F5B941", -1}},
    {"orangeSoft", {u"FFB733", -1}, {u"F5B941", -1}},
    {"blue", {u"2563EB", -1}, {u"6C8EEF", -1}},
    {"codeBg", {u"F1F3F6", -1}, {u"14161F", -1}},
    {"codeBorder", {u"E3E7EC", -1}, {u"232838", -1}},
    {"orangeBg", {}, {}, QX::Token::Orange, 0.1},
    {"blueBg", {}, {}, QX::Token::Blue, 0.12},
    {"okBg", {}, {}, QX::Token::Ok, 0.12},
    {"redBg", {}, {}, QX::Token::Red, 0.1},
    {"track", {}, {}, QX::Token::Text, 0.1},
    {"scrim", {u"0F1E33", 0.42}, {u"000000", 0.58}},
    {"onColor", {u"FFFFFF", -1}, {u"FFFFFF", -1}},
    {"wallInk", {u"FFFFFF", -1}, {u"F2F5FB", -1}},
    {"wallSky1", {u"8FC7EA", -1}, {u"0A1C33", -1}},
    {"wallSky2", {u"C3E2ED", -1}, {u"14384F", -1}},
    {"wallHaze", {u"F5EAD1", -1}, {u"1B2942", -1}},
    {"wallSea1", {u"37A6BC", -1}, {u"0F4A5E", -1}},
    {"wallSea2", {u"1E739A", -1}, {u"0B3450", -1}},
    {"wallSea3", {u"124F79", -1}, {u"07223A", -1}},
    {"wallSand", {u"E7D3A6", -1}, {u"2A2F3A", -1}},
    {"wallRock", {u"33565E", -1}, {u"0B2028", -1}},
    {"wallGlow", {u"FFF7E2", 0.8}, {u"78B4DC", 0.26}},
    {"tlRed", {u"FF5F57", -1}, {u"FF5F57", -1}},
    {"tlYellow", {u"FEBC2E", -1}, {u"FEBC2E", -1}},
    {"tlGreen", {u"28C840", -1}, {u"28C840", -1}},
    {"tlRing", {u"000000", 0.14}, {u"000000", 0.45}},
    {"macBar", {u"FAFAFC", 0.6}, {u"12141C", 0.58}},
    {"macBarInk", {u"1B2430", -1}, {u"E7ECF4", -1}},
    {"dockBg", {u"FFFFFF", 0.3}, {u"1C1E28", 0.48}},
    {"dockBd", {u"FFFFFF", 0.55}, {u"FFFFFF", 0.14}},
    {"fndSide", {u"F3F4F7", -1}, {u"1A1C26", -1}},
    {"fndSideInk", {u"3B4757", -1}, {u"C3CCDA", -1}},
    {"fndMain", {u"FFFFFF", -1}, {u"191B23", -1}},
    {"fndHead", {u"F6F7F9", -1}, {u"20232C", -1}},
    {"fndSel", {u"0A6CFF", -1}, {u"0A6CFF", -1}},
    {"fndSelInk", {u"FFFFFF", -1}, {u"FFFFFF", -1}},
    {"fndLine", {u"0F1E33", 0.09}, {u"FFE9E0", 0.09}},
    {"appFolder", {u"63C6F5", -1}, {u"4FB7ED", -1}},
    {"appPdf", {u"E24C4C", -1}, {u"F06A6A", -1}},
    {"appXls", {u"1E8A4C", -1}, {u"37B06A", -1}},
    {"appDoc", {u"2B6FD6", -1}, {u"5B9BF0", -1}},
    {"excelGreen", {u"217346", -1}, {u"1C6A40", -1}},
    {"xlColhead", {u"EEF3F0", -1}, {u"1E251F", -1}},
    {"xlColheadInk", {u"5A6B60", -1}, {u"9FB2A6", -1}},
    {"xlGrid", {u"0F1E33", 0.13}, {u"EDE9E0", 0.14}},
    {"xlCell", {u"FFFFFF", -1}, {u"12161A", -1}},
    {"xlActive", {u"217346", -1}, {u"37D68A", -1}},
    {"psBg", {u"012456", -1}, {u"08152C", -1}},
    {"psInk", {u"EAF0FC", -1}, {u"EAF0FC", -1}},
    {"psPrompt", {u"1E8A4C", -1}, {u"8FE3A8", -1}},
    {"psDir", {u"B7791F", -1}, {u"F2C14E", -1}},
};
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(std::size(kTokens) == size_t(QX::Token::Count), "one definition per token");

struct Palette
{
    std::array<QColor, size_t(QX::Token::Count)> light, dark;
};

QColor variantColor(const Variant& v)
{
    return v.alpha < 0 ? QX::hex(v.hex) : QX::hexA(v.hex, v.alpha);
}

// Built once, on first use, by whichever thread gets there first.
const Palette& palette()
{
    static const Palette p = [] {
        Palette out;
        for (size_t i = 0; i < std::size(kTokens); ++i) {
            const TokenDef& d = kTokens[i];
            // Rows are resolved in order, so a derived token copies a base that is already filled
            // in; placed before its base it would copy an invalid colour. orangeBg takes orange's
            // RGB in each appearance with alpha 1 * 0.1 = 0.1.
            if (d.base == QX::Token::Count) {
                out.light[i] = variantColor(d.light);
                out.dark[i] = variantColor(d.dark);
            } else {
                // Bases are declared before the tokens derived from them.
                const size_t b = size_t(d.base);
                out.light[i] = out.light[b];
                out.light[i].setAlphaF(out.light[b].alphaF() * d.factor);
                out.dark[i] = out.dark[b];
                out.dark[i].setAlphaF(out.dark[b].alphaF() * d.factor);
            }
        }
        return out;
    }();
    return p;
}

// The digit's value from 0 to 15, or -1 for any other character, which ends the scan in QX::hex().
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QX::QX(QObject* parent)
    : QObject(parent)
{
}

// Created on first use and never deleted, so the pointer stays valid until the process ends.
QX* QX::instance()
{
    static QX* const theme = new QX;
    return theme;
}

QX* QX::create(QQmlEngine*, QJSEngine*)
{
    QX* theme = instance();
    // C++ code shares this object with QML; without the explicit ownership the engine could delete
    // it while others still hold the pointer.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

// One optional leading "#"; then, like a hexadecimal scanner: leading white space skipped, an
// optional 0x, digits of either case up to the first other character (none read gives 0, too
// many saturate). Only the low 24 bits count: no alpha byte and no short form.
QColor QX::hex(QStringView text)
{
    if (text.startsWith(u'#'))
        text = text.mid(1);
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    if (i + 1 < text.size() && text.at(i) == u'0' && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X'))
        i += 2;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int d = hexDigit(text.at(i));
        if (d < 0)
            break;
        // Another shift would push set bits out at the top. The value sticks at the maximum
        // instead, whose low 24 bits are all ones, so an overlong number such as 1 followed by
        // sixteen zeros gives white.
        if (value > (std::numeric_limits<quint64>::max() >> 4)) {
            value = std::numeric_limits<quint64>::max();
            continue;
        }
        value = (value << 4) | quint64(d);
    }
    // "FBFAF7" gives 251, 250, 247. "#FFF" is read as 000FFF and gives 0, 15, 255, while in
    // "80FF0000" the leading 80 falls away and pure red remains.
    return QColor::fromRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

// The opacity comes from alpha alone, from 0 (clear) to 1 (opaque), since hex() gives an opaque
// colour.
QColor QX::hexA(QStringView text, double alpha)
{
    QColor c = hex(text);
    c.setAlphaF(float(alpha));
    return c;
}

// Takes the appearance as an argument and does not look at the theme's current one. Count, or any
// number beyond it, gives an invalid QColor.
QColor QX::value(Token token, Appearance appearance)
{
    const auto i = size_t(token);
    if (i >= size_t(Token::Count))
        return {};
    const Palette& p = palette();
    return appearance == Appearance::Dark ? p.dark[i] : p.light[i];
}

// An out-of-range token gives an empty string.
QString QX::name(Token token)
{
    const auto i = size_t(token);
    return i < std::size(kTokens) ? QString::fromLatin1(kTokens[i].name) : QString();
}

QStringList QX::tokenNames() const
{
    QStringList names;
    for (const TokenDef& d : kTokens)
        names.append(QString::fromLatin1(d.name));
    return names;
}

// Compares names exactly, case included; an unknown name gives an invalid QColor. The row index is
// converted straight to a Token, which relies on the table's order.
QColor QX::colorNamed(const QString& name) const
{
    for (size_t i = 0; i < std::size(kTokens); ++i)
        if (name == QLatin1String(kTokens[i].name))
            return color(Token(i));
    return {};
}

// The new value is stored before the signal, so handlers that read colours back get the new
// appearance. Setting the same value again emits nothing, which spares the views a needless
// update.
void QX::setAppearance(Appearance appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    Q_EMIT changed();
}

void QX::setReduceMotion(bool on)
{
    if (on == m_reduceMotion)
        return;
    m_reduceMotion = on;
    Q_EMIT reduceMotionChanged();
}
