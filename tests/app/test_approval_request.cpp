#include <QtTest>

#include "ApprovalRequest.h"
#include "UiSetup.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// The approval card as C++ code builds it: a memberwise request handed to the view, and the
// answers reaching ordinary connections.
class TestApprovalRequest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UiSetup::prepareApplication(); }

    void cardShowsARequestBuiltInCpp()
    {
        QQmlEngine engine;
        UiSetup::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import Vusk.Shell\nApprovalCardView {}", QUrl());
        std::unique_ptr<QObject> card(component.create());
        QVERIFY2(card, qPrintable(component.errorString()));

        const ApprovalRequest request{QStringLiteral("req-7"), QStringLiteral("<b>Mover</b> arquivos"),
                                      QStringLiteral("Vão para a Lixeira."), QString()};
        QVERIFY(card->setProperty("request", QVariant::fromValue(request)));
        QCOMPARE(card->property("request").value<ApprovalRequest>(), request);

        auto text = [&](const char* name) {
            auto* item = card->findChild<QQuickItem*>(QLatin1String(name));
            return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
        };
        QCOMPARE(text("title"), request.title);
        QCOMPARE(text("consequence"), request.consequence);
        QCOMPARE(text("rule"), QStringLiteral("Motivo: "));

        QSignalSpy approvals(card.get(), SIGNAL(approve()));
        QSignalSpy denials(card.get(), SIGNAL(deny()));
        QVERIFY(approvals.isValid() && denials.isValid());
        QVERIFY(QMetaObject::invokeMethod(card->findChild<QObject*>(QStringLiteral("approveButton")), "clicked"));
        QCOMPARE(approvals.count(), 1);
        QCOMPARE(denials.count(), 0);
    }
};

Q_IMPORT_QML_PLUGIN(Vusk_UiPlugin)
Q_IMPORT_QML_PLUGIN(Vusk_ShellPlugin)
QTEST_MAIN(TestApprovalRequest)
#include "test_approval_request.moc"
