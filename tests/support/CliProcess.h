#pragma once

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

namespace trawlix::test {

// How one run of trawlix-cli ended: exit status (-1 when it crashed or hung) and what it printed.
struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs trawlix-cli (the one built, unless program names another, an installed one say) with args;
// input goes to its standard input, which is then closed. With a configHome the program reads its
// settings from there, never from the user's own; extraEnv adds variables of its own.
inline CliRun RunCli(const QStringList &args, const std::string &input = {},
                     const QString &configHome = {},
                     const QHash<QString, QString> &extraEnv = {},
                     const QString &program = QStringLiteral(TRAWLIX_CLI_PATH)) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!configHome.isEmpty()) env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
  for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it) env.insert(it.key(), it.value());
  process.setProcessEnvironment(env);
  process.start(program, args);
  process.write(input.data(), static_cast<qint64>(input.size()));
  process.closeWriteChannel();
  if (!process.waitForFinished(60000)) process.kill();
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          process.readAllStandardOutput().toStdString(),
          process.readAllStandardError().toStdString()};
}

}  // namespace trawlix::test
