/*
 * Keeps two views of the same tools: the JSON definitions an agent reads, and a table that turns a
 * tool call into a control-socket method. Both draw on the same operation lists, so a selector
 * value offered in a schema is also one that routing accepts. A call is looked up by tool name,
 * and its table row decides whether the method is fixed or built from a selector argument. The
 * other arguments are passed on as they came, without a check against the schema. The table is
 * built once, on first use; the definitions are built anew on each request.
 */
#include "BridgeTools.h"

#include <QStringList>

namespace {

// The base object of the property helpers: enumProp() and numberList() start from it and insert
// further keywords. `type` is read as Latin-1, so it has to be a plain schema type name, while the
// description is a QString and may hold accents.
QJsonObject prop(const char* type, const QString& description)
{
    return QJsonObject{{QStringLiteral("type"), QLatin1String(type)},
                       {QStringLiteral("description"), description}};
}

// The agent sees the values in the order of the list, since a JSON array keeps it. The type stays
// "string", so this helper does not suit numeric choices.
QJsonObject enumProp(const QStringList& values, const QString& description)
{
    QJsonObject p = prop("string", description);
    p.insert(QStringLiteral("enum"), QJsonArray::fromStringList(values));
    return p;
}

// Equal minItems and maxItems describe a list of fixed length. With count 2, [10, 20] fits the
// schema, while [10] and [10, 20, 30] do not.
QJsonObject numberList(int count, const QString& description)
{
    QJsonObject p = prop("array", description);
    p.insert(QStringLiteral("items"), QJsonObject{{QStringLiteral("type"), QStringLiteral("number")}});
    p.insert(QStringLiteral("minItems"), count);
    p.insert(QStringLiteral("maxItems"), count);
    return p;
}

// A maximum below the minimum means "no upper limit". So (p, 1, 30) yields both keywords, 1 and
// 30, while (p, 30, 0) yields a minimum of 30 alone. Both limits are inclusive in JSON Schema. `p`
// is taken by value, so a property can be built and bounded in one expression.
QJsonObject bounded(QJsonObject p, int minimum, int maximum)
{
    p.insert(QStringLiteral("minimum"), minimum);
    if (maximum >= minimum)
        p.insert(QStringLiteral("maximum"), maximum);
    return p;
}

// Names in `required` are not compared with `properties`: a misspelt one would demand an argument
// the agent is never told about. No rule on additional properties is set, so the schema itself
// lets extra arguments pass.
QJsonObject schema(const QJsonObject& properties, const QStringList& required)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("required"), QJsonArray::fromStringList(required)}};
}

// How a tool's call becomes a method: "<ns>.<selector value>" when the tool has a selector
// ("op" or "action"), else the fixed method.
struct ToolSpec
{
    // Must equal the "name" in the tool's definition, as find() compares it exactly, case
    // included.
    QString name;
    // Name of the argument that picks the operation. Empty means the tool has a single method, and
    // then `operations` and `ns` are not read.
    QString selector;
    // Accepted selector values, compared case-sensitively and also listed in the error text sent
    // back to the agent.
    QStringList operations;
    // Method prefix without the dot, which route() adds.
    QString ns;
    // The whole method name, read only when `selector` is empty.
    QString fixedMethod;
    // Copied into the Route and not otherwise used here; vusk_operate is the one row that sets it.
    bool longRunning = false;
};

// This list and the four below feed both a tool's schema and its table row. A value added here is
// therefore offered and routed at once, as "apps.<value>", and the app has to answer that method.
const QStringList kAppOps{QStringLiteral("list"), QStringLiteral("frontmost"), QStringLiteral("activate"),
                          QStringLiteral("windows")};
// "list" also appears for apps and calendar; the prefix keeps "schedule.list", "apps.list" and
// "calendar.list" apart.
const QStringList kScheduleOps{QStringLiteral("create"), QStringLiteral("list"), QStringLiteral("cancel")};
const QStringList kContactOps{QStringLiteral("search"), QStringLiteral("frequent")};
// The values are appended to the prefix unchanged, so "calendars" becomes "calendar.calendars".
const QStringList kCalendarOps{QStringLiteral("calendars"), QStringLiteral("list"), QStringLiteral("create"),
                               QStringLiteral("delete")};
// Selected through "action" rather than "op"; "left_click" becomes "computer.left_click".
const QStringList kComputerActions{QStringLiteral("screenshot"),
                                   QStringLiteral("zoom"),
                                   QStringLiteral("cursor_position"),
                                   QStringLiteral("wait"),
                                   QStringLiteral("key"),
                                   QStringLiteral("type"),
                                   QStringLiteral("hold_key"),
                                   QStringLiteral("mouse_move"),
                                   QStringLiteral("left_click"),
                                   QStringLiteral("right_click"),
                                   QStringLiteral("middle_click"),
                                   QStringLiteral("double_click"),
                                   QStringLiteral("triple_click"),
                                   QStringLiteral("left_click_drag"),
                                   QStringLiteral("left_mouse_down"),
                                   QStringLiteral("left_mouse_up"),
                                   QStringLiteral("scroll")};

// The first call copies the operation lists above, which are themselves set up at program start.
// It must therefore not come from the initialiser of a global in another source file, where the
// lists could still be empty.
const QList<ToolSpec>& specs()
{
    // Rows are filled by position, in the order of the ToolSpec fields. Several neighbouring
    // fields are strings, so swapping two of them still compiles but yields wrong methods. Being
    // static, the table keeps its rows at the same address until the program ends.
    static const QList<ToolSpec> table{
        {QStringLiteral("vusk_apps"), QStringLiteral("op"), kAppOps, QStringLiteral("apps"), {}, false},
        {QStringLiteral("vusk_applescript"), {}, {}, {}, QStringLiteral("applescript.run"), false},
        {QStringLiteral("vusk_operate"), {}, {}, {}, QStringLiteral("operate.run"), true},
        {QStringLiteral("vusk_schedule"),
         QStringLiteral("op"),
         kScheduleOps,
         QStringLiteral("schedule"),
         {},
         false},
        {QStringLiteral("vusk_contacts"),
         QStringLiteral("op"),
         kContactOps,
         QStringLiteral("contacts"),
         {},
         false},
        {QStringLiteral("vusk_calendar"),
         QStringLiteral("op"),
         kCalendarOps,
         QStringLiteral("calendar"),
         {},
         false},
        {QStringLiteral("computer"),
         QStringLiteral("action"),
         kComputerActions,
         QStringLiteral("computer"),
         {},
         false},
    };
    return table;
}

// The pointer leads into the static table, so the caller neither owns it nor has to worry about
// its lifetime. The comparison is exact, and the first match wins if a name were listed twice.
const ToolSpec* find(const QString& tool)
{
    for (const ToolSpec& s : specs())
        if (s.name == tool)
            return &s;
    return nullptr;
}

// The schema covers all operations at once, so only "op" can be required: demanding "name" would
// also demand it for "list". Which operation reads which argument is told in the descriptions
// alone.
QJsonObject appsTool()
{
    return {
        {QStringLiteral("name"), QStringLiteral("vusk_apps")},
        {QStringLiteral("description"),
         QStringLiteral(
             "Apps do computador do usuário. op \"list\": apps abertos (bundleId, name, pid); "
             "\"frontmost\": o app em primeiro plano; \"activate\": traz para a frente ou abre o app "
             "dado por name ou bundleId; \"windows\": janelas (ainda não disponível).")},
        {QStringLiteral("inputSchema"),
         schema({{QStringLiteral("op"), enumProp(kAppOps, QStringLiteral("Operação."))},
                 {QStringLiteral("name"),
                  prop("string",
                       QStringLiteral("Nome do app (activate), comparado sem diferenciar maiúsculas."))},
                 {QStringLiteral("bundleId"),
                  prop("string", QStringLiteral("Identificador do app (activate), comparado exatamente."))}},
                {QStringLiteral("op")})}};
}

// This tool has no selector, so "script", "language" and "confirm" all reach "applescript.run" as
// sent. The refusal to repeat a script, promised in the description, is up to the app: here
// "confirm" is just another argument.
QJsonObject applescriptTool()
{
    return {
        {QStringLiteral("name"), QStringLiteral("vusk_applescript")},
        {QStringLiteral("description"),
         QStringLiteral("Executa um AppleScript e devolve o resultado como texto. Use para operar apps "
                        "scriptáveis sem clicar nem digitar. Marque confirm=true quando o script faz algo "
                        "irreversível (enviar, apagar, pagar): o app então recusa repetir o mesmo script "
                        "antes que você verifique o efeito.")},
        {QStringLiteral("inputSchema"),
         schema({{QStringLiteral("script"),
                  prop("string", QStringLiteral("O código AppleScript, usado como está."))},
                 {QStringLiteral("language"),
                  enumProp({QStringLiteral("applescript"), QStringLiteral("javascript")},
                           QStringLiteral("Linguagem do script; padrão applescript (JXA ainda não)."))},
                 {QStringLiteral("confirm"),
                  prop("boolean", QStringLiteral("true quando o efeito é irreversível; ativa a trava contra "
                                                 "repetição às cegas."))}},
                {QStringLiteral("script")})}};
}

// The range of 1 to 30 tells the agent what to send; route() neither clamps "max_steps" nor fills
// in the default of 14 named in the text.
QJsonObject operateTool()
{
    return {{QStringLiteral("name"), QStringLiteral("vusk_operate")},
            {QStringLiteral("description"),
             QStringLiteral(
                 "Opera a tela para cumprir um objetivo em linguagem natural: um modelo de uso do "
                 "computador tira screenshots, clica e digita passo a passo e devolve um resumo. O app "
                 "alvo precisa estar aberto e na frente. Chame de novo até a tarefa terminar.")},
            {QStringLiteral("inputSchema"),
             schema({{QStringLiteral("goal"), prop("string", QStringLiteral("O que fazer na tela."))},
                     {QStringLiteral("max_steps"),
                      bounded(prop("integer", QStringLiteral("Máximo de passos desta rodada (padrão 14).")),
                              1, 30)}},
                    {QStringLiteral("goal")})}};
}

// The 0 given to bounded() as maximum leaves both intervals open upwards: minutes start at 1,
// seconds at 30. What each "kind" needs, such as "timeOfDay" for "dailyAt", is told only in the
// descriptions, as `required` holds just "op".
QJsonObject scheduleTool()
{
    return {
        {QStringLiteral("name"), QStringLiteral("vusk_schedule")},
        {QStringLiteral("description"),
         QStringLiteral(
             "Tarefas agendadas que você mesmo executará depois, sem janela. op \"create\" agenda "
             "(prompt obrigatório; kind once com at, dailyAt com timeOfDay, interval com "
             "intervalMinutes); \"list\" mostra as tarefas; \"cancel\" remove a tarefa de id dado.")},
        {QStringLiteral("inputSchema"),
         schema(
             {{QStringLiteral("op"), enumProp(kScheduleOps, QStringLiteral("Operação."))},
              {QStringLiteral("prompt"),
               prop("string",
                    QStringLiteral("create: pedido completo e autossuficiente para o seu eu futuro."))},
              {QStringLiteral("kind"),
               enumProp({QStringLiteral("once"), QStringLiteral("dailyAt"), QStringLiteral("interval")},
                        QStringLiteral("create: tipo de disparo; padrão once."))},
              {QStringLiteral("title"), prop("string", QStringLiteral("create: título curto (opcional)."))},
              {QStringLiteral("at"),
               prop("string", QStringLiteral("create once: quando, \"YYYY-MM-DD HH:mm\" ou ISO 8601."))},
              {QStringLiteral("timeOfDay"),
               prop("string", QStringLiteral("create dailyAt: horário \"HH:mm\"."))},
              {QStringLiteral("intervalMinutes"),
               bounded(prop("integer", QStringLiteral("create interval: intervalo em minutos.")), 1, 0)},
              {QStringLiteral("intervalSeconds"),
               bounded(
                   prop("integer", QStringLiteral("create interval: intervalo em segundos (tem preferência "
                                                  "sobre intervalMinutes).")),
                   30, 0)},
              {QStringLiteral("screenGated"),
               prop("boolean",
                    QStringLiteral("create: só roda quando a tela mudou desde a última checagem."))},
              {QStringLiteral("id"), prop("string", QStringLiteral("cancel: id da tarefa."))}},
             {QStringLiteral("op")})}};
}

// "limit" has no bounds in the schema, and its default of 12 is only stated to the agent; a call
// without it is routed without it.
QJsonObject contactsTool()
{
    return {
        {QStringLiteral("name"), QStringLiteral("vusk_contacts")},
        {QStringLiteral("description"),
         QStringLiteral("Contatos do usuário. op \"search\" procura pelo nome, ordenando pela frequência de "
                        "mensagens; \"frequent\" lista os contatos com quem o usuário mais conversa.")},
        {QStringLiteral("inputSchema"),
         schema({{QStringLiteral("op"), enumProp(kContactOps, QStringLiteral("Operação."))},
                 {QStringLiteral("name"), prop("string", QStringLiteral("search: nome a procurar."))},
                 {QStringLiteral("limit"),
                  prop("integer", QStringLiteral("frequent: quantos contatos listar (padrão 12)."))}},
                {QStringLiteral("op")})}};
}

// "title" and "start" are needed by "create" but are not in `required`, because "list",
// "calendars" and "delete" share this schema and would then have to carry them too.
QJsonObject calendarTool()
{
    return {
        {QStringLiteral("name"), QStringLiteral("vusk_calendar")},
        {QStringLiteral("description"),
         QStringLiteral(
             "Agenda de eventos do usuário. op \"calendars\" lista os calendários; \"list\" os eventos de "
             "um período; \"create\" cria um evento (title e start obrigatórios); \"delete\" remove o "
             "evento de id dado (use o id de list).")},
        {QStringLiteral("inputSchema"),
         schema({{QStringLiteral("op"), enumProp(kCalendarOps, QStringLiteral("Operação."))},
                 {QStringLiteral("from"),
                  prop("string",
                       QStringLiteral("list: início do período, \"YYYY-MM-DD HH:mm\"; padrão agora."))},
                 {QStringLiteral("days"), prop("integer", QStringLiteral("list: quantos dias (padrão 7)."))},
                 {QStringLiteral("title"), prop("string", QStringLiteral("create: título do evento."))},
                 {QStringLiteral("start"),
                  prop("string", QStringLiteral("create: início, \"YYYY-MM-DD HH:mm\"."))},
                 {QStringLiteral("end"),
                  prop("string", QStringLiteral("create: fim; padrão uma hora após o início."))},
                 {QStringLiteral("notes"), prop("string", QStringLiteral("create: observações."))},
                 {QStringLiteral("calendar"),
                  prop("string", QStringLiteral("create: nome do calendário; padrão o calendário padrão."))},
                 {QStringLiteral("id"), prop("string", QStringLiteral("delete: id do evento."))}},
                {QStringLiteral("op")})}};
}

// Points are lists of 2 numbers and the region is a list of 4, two corners in one flat list. The
// property "action" must keep the same name as the selector in this tool's table row, or route()
// would look for an argument the agent was never offered. The 0 to 60 range of "duration" stands
// only in its description.
QJsonObject computerTool()
{
    return {
        {QStringLiteral("name"), QStringLiteral("computer")},
        {QStringLiteral("description"),
         QStringLiteral(
             "Vê a tela real e controla mouse e teclado (exige o modo assumir a máquina). "
             "\"screenshot\" captura a tela; \"zoom\" amplia uma região; as ações de mouse e teclado "
             "devolvem um screenshot novo. Coordenadas em pixels do último screenshot recebido.")},
        {QStringLiteral("inputSchema"),
         schema(
             {{QStringLiteral("action"), enumProp(kComputerActions, QStringLiteral("Ação."))},
              {QStringLiteral("coordinate"),
               numberList(2, QStringLiteral("[x, y] nos pixels do último screenshot (ações de mouse; "
                                            "opcional em scroll)."))},
              {QStringLiteral("start_coordinate"),
               numberList(2, QStringLiteral("left_click_drag: ponto inicial [x, y]."))},
              {QStringLiteral("text"),
               prop("string",
                    QStringLiteral("key e hold_key: combinação como \"cmd+s\"; type: o texto; ações "
                                   "de mouse: teclas modificadoras."))},
              {QStringLiteral("scroll_direction"), enumProp({QStringLiteral("up"), QStringLiteral("down"),
                                                             QStringLiteral("left"), QStringLiteral("right")},
                                                            QStringLiteral("scroll: direção; padrão down."))},
              {QStringLiteral("scroll_amount"), prop("number", QStringLiteral("scroll: linhas; padrão 3."))},
              {QStringLiteral("duration"),
               prop("number", QStringLiteral("wait e hold_key: segundos (0 a 60); padrão 1."))},
              {QStringLiteral("region"),
               numberList(4, QStringLiteral("zoom: [x1, y1, x2, y2] nos pixels do último screenshot."))},
              {QStringLiteral("isSecure"),
               prop("boolean", QStringLiteral("type: true quando o campo em foco é de senha; a digitação é "
                                              "recusada."))}},
             {QStringLiteral("action")})}};
}

} // namespace

// This list and the table in specs() are kept in step by hand. A tool added only here would be
// offered to the agent, yet route() would answer that it is unknown.
QJsonArray BridgeTools::definitions()
{
    return QJsonArray{appsTool(),     applescriptTool(), operateTool(), scheduleTool(),
                      contactsTool(), calendarTool(),    computerTool()};
}

// Uses the same lookup as route(), so true rules out the unknown-tool answer. The call can still
// fail on its selector.
bool BridgeTools::isKnown(const QString& tool)
{
    return find(tool) != nullptr;
}

// On return either `method` or `problem` is filled, not both. For vusk_apps with {"op":
// "activate", "name": "Editor"} the result is the method "apps.activate" and the params {"name":
// "Editor"}.
BridgeTools::Route BridgeTools::route(const QString& tool, const QJsonObject& arguments)
{
    Route r;
    const ToolSpec* spec = find(tool);
    if (!spec) {
        r.problem = QStringLiteral("Ferramenta desconhecida: %1.").arg(tool);
        return r;
    }
    // Set before the selector is checked, so a Route with a problem can carry these two as well;
    // `problem` has to be tested first.
    r.longRunning = spec->longRunning;
    r.params = arguments;
    if (spec->selector.isEmpty()) {
        r.method = spec->fixedMethod;
        return r;
    }
    // A missing key gives an undefined value, whose toString() is empty, as it is for a number or
    // a boolean.
    const QJsonValue selected = arguments.value(spec->selector);
    const QString op = selected.toString();
    // The type test decides which text the agent gets. {"op": 5} or no "op" at all is reported as
    // missing, while {"op": "open"} is reported as not existing, with the value quoted.
    if (!selected.isString() || !spec->operations.contains(op)) {
        const QString choices = spec->operations.join(QStringLiteral(", "));
        // The strings go into one arg() call, which replaces the markers in a single pass. With
        // chained calls, a "%4" inside the agent's own value would be taken for a marker.
        r.problem =
            selected.isString()
                ? QStringLiteral("%1: \"%2\" '%3' não existe. Use um de: %4.")
                      .arg(tool, spec->selector, op, choices)
                : QStringLiteral("%1: falta \"%2\". Use um de: %3.").arg(tool, spec->selector, choices);
        return r;
    }
    // The selector now lives in the method name, so it is left out of the params. `r.params` is a
    // copy, and the caller's arguments stay whole.
    r.params.remove(spec->selector);
    r.method = spec->ns + QLatin1Char('.') + op;
    return r;
}
