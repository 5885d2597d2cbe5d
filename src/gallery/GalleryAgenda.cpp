#include "GalleryAgenda.h"

#include "AgendaModel.h"
#include "ScheduleStore.h"
#include "Telemetry.h"

#include <QJsonObject>
#include <QQmlEngine>
#include <QTemporaryDir>

namespace {

// The whole gallery runs over a private data folder, set before anything reads it: the agenda's
// store loads its file on first use, and a damaged one would be set aside.
void usePrivateDataFolder()
{
    static QTemporaryDir dir;
    if (dir.isValid())
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
}

void registerGalleryAgenda()
{
    usePrivateDataFolder();
    qmlRegisterSingletonType<GalleryAgenda>("Vusk.Gallery", 1, 0, "GalleryAgenda",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new GalleryAgenda; });
}
Q_CONSTRUCTOR_FUNCTION(registerGalleryAgenda)

// The pages' "now": the gallery's fixed instant, 2026-01-01 12:00 UTC, seen three hours behind.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1767268800, QTimeZone::utc());
const QTimeZone kZone(-3 * 3600);

QDateTime local(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 1, day), QTime(hour, minute), kZone);
}

void add(ScheduledTask t)
{
    t.createdAt = local(1, 7, 0);
    ScheduleStore::shared().add(t);
}

} // namespace

void GalleryAgenda::clear(QObject* agendaModel)
{
    ScheduleStore& store = ScheduleStore::shared();
    const QList<ScheduledTask> all = store.tasks();
    for (const ScheduledTask& t : all)
        store.remove(t.id);
    Telemetry::shared().resetForTesting();
    if (auto* model = qobject_cast<AgendaModel*>(agendaModel))
        model->setClock([] { return kNow; }, kZone);
}

void GalleryAgenda::showEmpty(QObject* agendaModel)
{
    clear(agendaModel);
    Telemetry& telemetry = Telemetry::shared();
    telemetry.record(QStringLiteral("computer.screenshot"), true, 40, QStringLiteral("galeria"));
    telemetry.record(QStringLiteral("shell.run"), true, 12, QStringLiteral("galeria"));
}

void GalleryAgenda::showTasks(QObject* agendaModel)
{
    clear(agendaModel);

    ScheduledTask once;
    once.id = QStringLiteral("t1");
    once.title = QStringLiteral("Enviar o relatório semanal");
    once.kind = ScheduledTask::Kind::Once;
    once.fireDate = local(2, 14, 30);
    once.prompt = QStringLiteral("Abra a planilha de vendas, gere o resumo da semana e envie por e-mail para a equipe.");
    add(once);

    ScheduledTask daily;
    daily.id = QStringLiteral("t2");
    daily.title = QStringLiteral("Lembrete do almoço com a equipe de produto e os parceiros do projeto novo");
    daily.kind = ScheduledTask::Kind::DailyAt;
    daily.timeOfDay = QStringLiteral("12:00");
    daily.prompt = QStringLiteral("Me lembre de almoçar.");
    add(daily);

    ScheduledTask watch;
    watch.id = QStringLiteral("t3");
    watch.title = QStringLiteral("Monitorar WhatsApp");
    watch.kind = ScheduledTask::Kind::Interval;
    watch.intervalSeconds = 600;
    watch.screenGated = true;
    watch.prompt = QStringLiteral("Veja se chegou mensagem nova no WhatsApp e me avise quem mandou.");
    watch.lastRun = local(1, 8, 55);
    watch.lastResult = QStringLiteral("Nenhuma mensagem nova.");
    add(watch);

    ScheduledTask off;
    off.id = QStringLiteral("t4");
    off.title = QStringLiteral("Verificar e-mails");
    off.kind = ScheduledTask::Kind::Interval;
    off.intervalSeconds = 90;
    off.enabled = false;
    off.prompt = QStringLiteral("Leia a caixa de entrada e resuma o que for urgente.");
    add(off);

    ScheduledTask ran;
    ran.id = QStringLiteral("t5");
    ran.title = QStringLiteral("Pagar a conta de luz");
    ran.kind = ScheduledTask::Kind::Once;
    ran.fireDate = local(1, 7, 30);
    ran.enabled = false;
    ran.prompt = QStringLiteral("Pague o boleto da conta de luz pelo aplicativo do banco.");
    ran.lastRun = local(1, 7, 30);
    ran.lastResult = QStringLiteral("Boleto pago às 07:31 pelo aplicativo do banco; o comprovante foi salvo em "
                                    "Documentos/Comprovantes/luz-dezembro.pdf e enviado por e-mail para você.");
    add(ran);

    Telemetry& telemetry = Telemetry::shared();
    for (int i = 0; i < 9; ++i)
        telemetry.record(QStringLiteral("shell.run"), true, 10, QStringLiteral("galeria"));
    for (int i = 0; i < 3; ++i)
        telemetry.record(QStringLiteral("computer.screenshot"), true, 40, QStringLiteral("galeria"));
    telemetry.record(QStringLiteral("computer.click"), false, 5, QStringLiteral("galeria"));
}
