#include "GlyphCodes.h"

#include <QFile>
#include <QQmlEngine>
#include <QRegularExpression>

namespace {

const char* const kVariables = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

void registerGlyphCodes()
{
    qmlRegisterSingletonType<GlyphCodes>("Vusk.TestSupport", 1, 0, "GlyphCodes",
                                         [](QQmlEngine*, QJSEngine*) -> QObject* { return new GlyphCodes; });
}
Q_CONSTRUCTOR_FUNCTION(registerGlyphCodes)

} // namespace

GlyphCodes::GlyphCodes()
{
    QFile file(QString::fromLatin1(kVariables));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Lines such as:	"arrow_upward": e5d8,
    static const QRegularExpression line(QStringLiteral("^\\s*\"([a-z0-9_]+)\"\\s*:\\s*([0-9a-fA-F]+)\\s*,?\\s*$"),
                                         QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        m_codes.insert(m.captured(1), m.captured(2).toInt(nullptr, 16));
    }
}
