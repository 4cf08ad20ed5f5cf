#pragma once
// Start-up of the process state: folders, delivered INI files, configuration.
#include <QString>
#include <QStringList>

namespace tw {

struct StartOptions {
    QString dataDir; // --data-dir DIR (empty: TENWICK_HOME or the default)
    bool demo = false; // --demo: start on the demonstration property
    QString database;  // --database postgresql://role@host:port/name
};

// Reads "--data-dir DIR", "--data-dir=DIR", "--database URL" and "--demo"; other arguments are
// ignored.
StartOptions parseStartOptions(const QStringList &arguments);

// Sets the program and data folders (with --demo and no folder named, the
// folder "demo" inside the one the program would choose otherwise), writes the delivered INI files when
// missing, reads login.ini and fields.ini and removes the temporaries of an
// interrupted backup or restore (see base/TemporaryFiles.h).
void initialiseProcessState(const QString &programDir, const StartOptions &options);

} // namespace tw
