#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <QStringView>

#include <optional>

// The look of a simulated application window.
enum class AppBrand { safari, chrome, firefox, edge, brave, arc, vscode, xcode, generic };

namespace AppBrands {
QString displayName(AppBrand brand);
QColor tint(AppBrand brand);
bool isBrowser(AppBrand brand);
// The brand's case name ("safari", ..., "generic"), the name the views know it by.
QString name(AppBrand brand);
std::optional<AppBrand> fromName(QStringView name);
} // namespace AppBrands

struct AppSkin
{
    AppBrand brand = AppBrand::generic;
    QString appName;
    std::optional<QString> url;
    // The installed application (its desktop entry) whose icon is drawn.
    std::optional<QString> iconPath;

    // Read anew on every call; null when the application is not known.
    QIcon icon() const;
};

namespace AppSkins {
enum class SkinCard { browser, codeEditor, genericApp };
}
