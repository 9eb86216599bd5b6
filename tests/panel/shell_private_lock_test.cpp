// Where the single-instance lock may live: only in a directory of the user's own with mode 0700.
// Another user's directory, or files there that are not the user's own, never pass for a running
// panel. The real program is started as root and as user 65534 (through setpriv), against a
// squatter playing the other user.

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned kNobody = 65534;

// Squatter: takes the lock, listens on the socket (open to everyone) in `dir`, and reports on
// standard output when it is ready and whenever someone asks it to come to the front.
int Squat(const QString& dir, QCoreApplication& app) {
    QDir().mkpath(dir);
    QLockFile lock(dir + QStringLiteral("/tovrig.lock"));
    if (!lock.tryLock(0)) {
        return 3;
    }
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    QLocalServer::removeServer(dir + QStringLiteral("/tovrig.socket"));
    if (!server.listen(dir + QStringLiteral("/tovrig.socket"))) {
        return 4;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (socket->readAll().contains("activate")) {
                    std::printf("activated\n");
                    std::fflush(stdout);
                }
            });
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

QStringList AsNobody(const QString& program, const QStringList& args) {
    return QStringList{QStringLiteral("--reuid=%1").arg(kNobody),
                       QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"),
                       program} +
           args;
}

unsigned OwnerOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_uid : ~0U;
}

unsigned ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777U) : 0U;
}

bool Chown(const QString& path, unsigned uid) {
    return ::lchown(QFile::encodeName(path).constData(), uid, uid) == 0;
}

// A process and everything it printed.
struct Run {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QByteArray out;
    QByteArray err;

    void Collect() {
        out += process->readAllStandardOutput();
        err += process->readAllStandardError();
    }
    bool WaitFor(const std::function<bool()>& done, int ms) {
        return QTest::qWaitFor(
            [&] {
                process->waitForReadyRead(5);
                Collect();
                return done();
            },
            ms);
    }
    ~Run() {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(2000);
            }
        }
    }
};

}  // namespace

class ShellPrivateLockTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void init();
    void cleanup() { m_shared.reset(); }
    void otherUsersDirectoryIsNoRunningPanel_data();
    void otherUsersDirectoryIsNoRunningPanel();
    void ownDirectoryWithLooseModeIsLeftAlone();
    void runtimeDirectoryOfAnotherUserFallsBack();
    void filesOfAnotherUserInOwnDirectory();

  private:
    // Starts the real panel as root or as user 65534, with this environment on top of the
    // shared temporary directory.
    void StartPanel(Run& run, bool asNobody, const QString& runtimeDir);
    QString Shared() const { return m_shared->path(); }
    // The fallback place of a user.
    QString FallbackOf(unsigned uid) const {
        return Shared() + QStringLiteral("/tovrig-%1").arg(uid);
    }

    std::unique_ptr<QTemporaryDir> m_shared;
};

void ShellPrivateLockTest::initTestCase() {
    if (::getuid() != 0) {
        QSKIP("acting as another user needs root (setpriv)");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        QSKIP("setpriv is not installed");
    }
    QProcess probe;
    probe.start(QStringLiteral("setpriv"),
                AsNobody(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe")}));
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
        QSKIP("user 65534 can't run programs from this build tree");
    }
}

void ShellPrivateLockTest::init() {
    // Shared like /tmp: everyone may create, nobody may remove another's entries.
    m_shared = std::make_unique<QTemporaryDir>();
    QVERIFY(m_shared->isValid());
    QVERIFY(::chmod(QFile::encodeName(Shared()).constData(), 01777) == 0);
}

void ShellPrivateLockTest::StartPanel(Run& run, bool asNobody, const QString& runtimeDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), Shared());
    env.insert(QStringLiteral("HOME"), Shared());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    if (!runtimeDir.isEmpty()) {
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    }
    run.process->setProcessEnvironment(env);
    if (asNobody) {
        run.process->start(QStringLiteral("setpriv"), AsNobody(QStringLiteral(TOVRIG_BINARY), {}));
    } else {
        run.process->start(QStringLiteral(TOVRIG_BINARY), {});
    }
    QVERIFY(run.process->waitForStarted(5000));
}

void ShellPrivateLockTest::otherUsersDirectoryIsNoRunningPanel_data() {
    QTest::addColumn<bool>("victimIsNobody");
    QTest::newRow("root's place taken by user 65534") << false;
    QTest::newRow("user 65534's place taken by root") << true;
}

void ShellPrivateLockTest::otherUsersDirectoryIsNoRunningPanel() {
    QFETCH(bool, victimIsNobody);
    const unsigned victim = victimIsNobody ? kNobody : 0U;
    const QString place = FallbackOf(victim);

    // The other user makes the victim's place first, with a lock and a listening socket.
    Run squatter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), Shared());
    squatter.process->setProcessEnvironment(env);
    const QStringList squat{QStringLiteral("--squat"), place};
    if (victimIsNobody) {
        squatter.process->start(QCoreApplication::applicationFilePath(), squat);
    } else {
        squatter.process->start(QStringLiteral("setpriv"),
                                AsNobody(QCoreApplication::applicationFilePath(), squat));
    }
    QVERIFY(squatter.WaitFor([&] { return squatter.out.contains("ready"); }, 10000));
    QCOMPARE(OwnerOf(place), victimIsNobody ? 0U : kNobody);

    // The victim starts anyway and says why; the squatter hears nothing.
    Run panel;
    StartPanel(panel, victimIsNobody, {});
    QVERIFY2(panel.WaitFor([&] { return panel.err.contains("no private directory"); }, 15000),
             panel.err.constData());
    QVERIFY2(panel.err.contains(QFile::encodeName(place)), panel.err.constData());
    QTest::qWait(500);
    QCOMPARE(panel.process->state(), QProcess::Running);
    squatter.Collect();
    QVERIFY(!squatter.out.contains("activated"));
    QCOMPARE(OwnerOf(place), victimIsNobody ? 0U : kNobody);
}

void ShellPrivateLockTest::ownDirectoryWithLooseModeIsLeftAlone() {
    // The user's own place, but others can look in: refused, and its mode is not changed.
    const QString place = FallbackOf(kNobody);
    QVERIFY(QDir().mkdir(place));
    QVERIFY(Chown(place, kNobody));
    QVERIFY(::chmod(QFile::encodeName(place).constData(), 0755) == 0);

    Run panel;
    StartPanel(panel, true, {});
    QVERIFY2(panel.WaitFor([&] { return panel.err.contains("no private directory"); }, 15000),
             panel.err.constData());
    QVERIFY2(panel.err.contains("0755"), panel.err.constData());
    QCOMPARE(ModeOf(place), 0755U);
    QVERIFY(!QFile::exists(place + QStringLiteral("/tovrig.lock")));
    QCOMPARE(panel.process->state(), QProcess::Running);
}

void ShellPrivateLockTest::runtimeDirectoryOfAnotherUserFallsBack() {
    // XDG_RUNTIME_DIR names root's directory: user 65534 passes it over for a place of its own.
    QTemporaryDir rootsRuntime;
    QVERIFY(::chmod(QFile::encodeName(rootsRuntime.path()).constData(), 0700) == 0);
    const QString place = FallbackOf(kNobody);

    Run panel;
    StartPanel(panel, true, rootsRuntime.path());
    const QString socket = place + QStringLiteral("/tovrig.socket");
    QVERIFY2(panel.WaitFor([&] { return QFileInfo::exists(socket); }, 15000),
             panel.err.constData());
    QCOMPARE(OwnerOf(place), kNobody);
    QCOMPARE(ModeOf(place), 0700U);
    QCOMPARE(OwnerOf(socket), kNobody);
    QVERIFY2(panel.err.contains(QFile::encodeName(rootsRuntime.path())), panel.err.constData());
    QCOMPARE(ModeOf(rootsRuntime.path()), 0700U);
    QCOMPARE(OwnerOf(rootsRuntime.path()), 0U);

    // A second start as the same user hands over to it and says so.
    Run second;
    StartPanel(second, true, rootsRuntime.path());
    QVERIFY(second.process->waitForFinished(15000));
    second.Collect();
    QCOMPARE(second.process->exitCode(), 0);
    QVERIFY2(second.err.contains("already runs"), second.err.constData());
    QCOMPARE(panel.process->state(), QProcess::Running);
}

void ShellPrivateLockTest::filesOfAnotherUserInOwnDirectory() {
    // User 65534's own private runtime directory, where root has put a lock it holds and a
    // socket it listens on: they are not a panel of user 65534's.
    const QString runtime = Shared() + QStringLiteral("/runtime-65534");
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    QVERIFY(Chown(runtime, kNobody));
    Run squatter;
    squatter.process->start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--squat"), runtime});
    QVERIFY(squatter.WaitFor([&] { return squatter.out.contains("ready"); }, 10000));
    const QString socket = runtime + QStringLiteral("/tovrig.socket");
    QCOMPARE(OwnerOf(socket), 0U);

    Run panel;
    StartPanel(panel, true, runtime);
    QVERIFY2(panel.WaitFor([&] { return OwnerOf(socket) == kNobody; }, 15000),
             panel.err.constData());
    QCOMPARE(OwnerOf(runtime + QStringLiteral("/tovrig.lock")), kNobody);
    QVERIFY2(!panel.err.contains("already runs"), panel.err.constData());
    QCOMPARE(panel.process->state(), QProcess::Running);
    squatter.Collect();
    QVERIFY(!squatter.out.contains("activated"));
}

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--probe") == 0) {
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--squat") == 0) {
        QCoreApplication app(argc, argv);
        return Squat(QString::fromLocal8Bit(argv[2]), app);
    }
    QCoreApplication app(argc, argv);
    ShellPrivateLockTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shell_private_lock_test.moc"
