#include "KeySignIn.h"

#include "KeychainStore.h"
#include "SingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr qsizetype kMaxKeyBytes = 16 * 1024;

void say(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
}

// Turns the terminal's echo off for as long as it lives, so the key never shows on screen.
class NoEcho
{
public:
    NoEcho()
    {
        if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~NoEcho()
    {
        if (m_active) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
            say(QString()); // the Enter that was not echoed
        }
    }
    bool active() const { return m_active; }

private:
    termios m_saved{};
    bool m_active = false;
};

// The first line of `fd`, without its line ending. False when it is too long or unreadable.
bool readKeyLine(int fd, QByteArray* line)
{
    line->clear();
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0 || c == '\n')
            break;
        if (line->size() >= kMaxKeyBytes)
            return false;
        line->append(c);
    }
    if (line->endsWith('\r'))
        line->chop(1);
    return true;
}

} // namespace

std::optional<QByteArray> readKey(int fd, QString* error)
{
    QByteArray line;
    if (!readKeyLine(fd, &line)) {
        *error = QStringLiteral("Erro: não foi possível ler a chave de API da entrada padrão (no máximo %1 bytes, "
                                "em uma linha).")
                     .arg(kMaxKeyBytes);
        return std::nullopt;
    }
    const QByteArray key = line.trimmed();
    if (key.isEmpty()) {
        *error = QStringLiteral("Erro: nenhuma chave de API recebida. Envie a chave pela entrada padrão, por "
                                "exemplo: vandrelis-vusk --sign-in-with-key < arquivo-da-chave");
        return std::nullopt;
    }
    for (const char c : key) {
        // Sent in an HTTP header and an environment variable: printable ASCII only.
        if (c < 0x21 || c > 0x7e) {
            *error = QStringLiteral("Erro: a chave de API só pode ter caracteres ASCII visíveis, sem espaços.");
            return std::nullopt;
        }
    }
    return key;
}

bool wantsSignInWithKey(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--sign-in-with-key") == 0)
            return true;
    return false;
}

int signInWithKey(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vandrelis Vusk"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vandrelis"));

    std::optional<QByteArray> key;
    QString error;
    {
        NoEcho noEcho;
        if (noEcho.active())
            say(QStringLiteral("Cole a chave de API e tecle Enter:"));
        key = readKey(STDIN_FILENO, &error);
    }
    if (!key) {
        say(error);
        return 1;
    }
    if (!KeychainStore::shared().saveOAuth(QString::fromLatin1(*key), QString(), QDateTime())) {
        say(QStringLiteral("Erro: não foi possível guardar a chave no cofre de senhas: ") +
            KeychainStore::shared().lastError());
        return 1;
    }
    say(QStringLiteral("Chave de API guardada no cofre de senhas. Para removê-la, saia da conta no app."));
    // A running app reads the store again itself: only the word "changed" goes over the bus, and
    // only the app's own answer says whether it is signed in now.
    const SingleInstance::Notice notice = SingleInstance::notifyAccountChanged(
        [] { say(QStringLiteral("Aguardando a resposta do app em execução…")); });
    switch (notice.kind) {
    case SingleInstance::Notice::Kind::noApp:
        break;
    case SingleInstance::Notice::Kind::signedIn:
        say(QStringLiteral("O app em execução já entrou na conta."));
        break;
    case SingleInstance::Notice::Kind::notSignedIn:
        say(QStringLiteral("O app em execução não entrou na conta: %1. Feche o app e abra-o de novo para "
                           "que ele leia a chave.")
                .arg(notice.why));
        break;
    case SingleInstance::Notice::Kind::noAnswer:
        say(QStringLiteral("O app em execução não respondeu ao aviso da chave nova. Feche o app e abra-o "
                           "de novo para que ele leia a chave."));
        break;
    }
    return 0;
}
