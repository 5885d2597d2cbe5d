#include "GalleryPermissions.h"

#include "Permissions.h"

#include <QQmlEngine>

namespace {

void registerGalleryPermissions()
{
    qmlRegisterSingletonType<GalleryPermissions>(
        "Vusk.Gallery", 1, 0, "GalleryPermissions",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new GalleryPermissions; });
}
Q_CONSTRUCTOR_FUNCTION(registerGalleryPermissions)

} // namespace

bool GalleryPermissions::answer(const QVariantMap& answers)
{
    const auto fixed = [answers](const char* name) {
        const bool value = answers.value(QString::fromLatin1(name)).toBool();
        return [value] { return value; };
    };
    Permissions::Probes probes;
    probes.screen = fixed("screen");
    probes.accessibility = fixed("ax");
    probes.microphone = fixed("mic");
    probes.speech = fixed("speech");
    probes.contacts = fixed("contacts");
    probes.calendar = fixed("calendar");
    Permissions::shared().setProbes(probes);
    Permissions::shared().setOpener([](const QString&) {});
    return true;
}
