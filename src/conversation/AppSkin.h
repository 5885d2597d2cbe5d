#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

#include <optional>

// The look of a simulated application window.
enum class AppBrand { safari, chrome, firefox, edge, brave, arc, vscode, xcode, generic };

namespace AppBrands {
QString displayName(AppBrand brand);
QColor tint(AppBrand brand);
bool isBrowser(AppBrand brand);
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
