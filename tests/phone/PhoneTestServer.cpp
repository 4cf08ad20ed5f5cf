// A reading server on 127.0.0.1 over a small property, for the page's test
// in a real browser. It prints "URL <address with pairing code>" and then
// takes commands on its standard input, one per line:
//   stop / start   closes and opens the listening socket (a lost connection)
//   grid           prints the reading entry grid's current-reading cells,
//                  one line "GRID <room> <cells...>" per room
//   settle         settles the grid as the desk does; prints "SETTLED <n>"
//   quit
#include "base/AppState.h"
#include "base/Clock.h"
#include "base/Notifier.h"
#include "charging/forms/ReadingForms.h"
#include "data/DataModule.h"
#include "phone/ReadingServer.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <iostream>

using namespace tw;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    appState().dataDir = dir.path();
    appState().currentOperator = QStringLiteral("张三");
    static FixedClock clock(QDateTime(QDate(2024, 5, 12), QTime(9, 0)));
    setClock(&clock);
    static RecordingNotifier said; // the desk answers yes
    setNotifier(&said);
    TDM dm;
    TDM::setInstance(&dm);
    dm.openConnection();
    for (int n = 1; n <= 3; ++n) {
        const qint64 id = 1000 + n;
        dm.Exec(Statement("insert into baseinfo(id, flag, code, expand7, bm_id, expand30, expand5, expand13, z1, z2, z3, "
                          "z4, zjyxq, yskye, expand10) values(?, 4, ?, 'A', ?, '一处', '1000', 50, 0, 3, 0.5, 0, "
                          "'2024-05-10', 0, 1)",
                          {id, QStringLiteral("A#%1").arg(100 * (n <= 2 ? 1 : 2) + n), n}));
        dm.Exec(Statement("insert into client_into(id, istrue, fw_id, zkhname, jzlx, jfdate, jznum, startdate, enddate, "
                          "ls, rs, df, mq, cs_cb_date) values(?, 1, ?, ?, '月交租', 10, 1, '2023-01-01', '2026-12-31', "
                          "100, 0, 2000, 0, '2023-01-01')",
                          {id + 200, id, QStringLiteral("租客%1").arg(n)}));
    }
    auto service = std::make_unique<PhoneReadingService>(dm, QStringLiteral("202405"), QString(), QStringLiteral("张三"));
    const QString code = service->pairingCode();
    PhoneReadingServer server(std::move(service));
    quint16 port = server.start(QHostAddress::LocalHost, 0, nullptr);
    std::cout << "URL http://127.0.0.1:" << port << "/?pair=" << code.toStdString() << std::endl;

    QSocketNotifier input(fileno(stdin), QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            app.quit();
            return;
        }
        if (line == "stop") {
            server.stop();
            std::cout << "STOPPED" << std::endl;
        } else if (line == "start") {
            // The same port again, as a restarted program would have it.
            PhoneReadingServer *s = &server;
            std::cout << (s->servers().isEmpty() || s->servers().first()->listen(QHostAddress::LocalHost, port)
                              ? "STARTED"
                              : "NOT STARTED")
                      << std::endl;
        } else if (line == "grid" || line == "settle") {
            TfrmReadingEntry grid(nullptr, &dm);
            if (line == "settle") {
                grid.settle();
                for (const QString &m : said.messages + said.questions)
                    std::cout << "SAID " << QString(m).replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString() << std::endl;
                std::cout << "MEMO " << grid.memo()->toPlainText().replace(QLatin1Char('\n'), QLatin1Char(' ')).toStdString()
                          << std::endl;
                std::cout << "SETTLED "
                          << dm.Scalar(Statement("select count(*) from cb where thismonth = 202405")).toInt()
                          << std::endl;
                return;
            }
            const QAbstractItemModel *m = grid.view()->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < m->columnCount(); ++c)
                    cells << m->data(m->index(r, c)).toString();
                std::cout << "GRID " << cells.join(QStringLiteral(" | ")).toStdString() << std::endl;
            }
            std::cout << "END" << std::endl;
        }
    });
    return app.exec();
}
