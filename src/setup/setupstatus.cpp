#include "setupstatus.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <sys/stat.h>

namespace SetupStatus {

namespace {

// Creates each missing folder of `path` with mode 0700; existing ones are left alone.
bool makeFolder(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += u'/' + part;
        const QByteArray name = QFile::encodeName(current);
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

QString folder()
{
    return QDir::homePath() + QStringLiteral("/Library/Caches/app.tovask.Tovask");
}

QString path()
{
    return folder() + QStringLiteral("/setup-status.json");
}

std::string content(const Members &members)
{
    // nlohmann::json keeps object members in key order.
    nlohmann::json object = nlohmann::json::object();
    for (const auto &[key, value] : members) {
        object[key] = value;
    }
    return object.dump();
}

bool write(const Members &members)
{
    try {
        const std::string bytes = content(members);
        if (!makeFolder(folder())) {
            return false;
        }
        QSaveFile file(path());
        if (!file.open(QIODevice::WriteOnly)) {
            return false;
        }
        if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace SetupStatus
