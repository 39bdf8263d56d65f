/*
 * Lets a test run use the real service in place of the fake. chosen() reads the environment
 * variables and finds the prepared model, install() then puts a link and a settings file into a
 * test's home, and stop() and log() reach the daemon through that same home.
 */
#include "realservice.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The folder of the smallest model as the service's preparation leaves it in the cache:
// <cache>/tovask/models/<name>/<version>/model.bin.
fs::path preparedModel(const fs::path &cache)
{
    const fs::path versions = cache / "tovask" / "models" / "openai--whisper-tiny";
    std::error_code error;
    // With the error code, a missing folder gives an empty range and so ends in the exception
    // below. The first version found with a model.bin wins, in no set order.
    for (const fs::directory_entry &version : fs::directory_iterator(versions, error)) {
        if (fs::is_regular_file(version.path() / "model.bin")) {
            return version.path();
        }
    }
    throw std::runtime_error("no prepared openai/whisper-tiny in " + versions.string() +
                             ": run service/prepare-model.sh first");
}

} // namespace

RealService::RealService(fs::path environment, fs::path model)
    : m_environment(std::move(environment)), m_model(std::move(model))
{
}

std::optional<RealService> RealService::chosen()
{
    const char *environment = std::getenv("TOVASK_E2E_SERVICE");
    if (environment == nullptr || *environment == '\0') {
        return std::nullopt;
    }
    const char *cache = std::getenv("TOVASK_TEST_CACHE");
    // Throws instead of returning none, so that a run which asked for the real service does not
    // quietly use the fake.
    if (cache == nullptr || *cache == '\0') {
        throw std::runtime_error("TOVASK_E2E_SERVICE needs TOVASK_TEST_CACHE, the folder of the prepared model");
    }
    return RealService(environment, preparedModel(cache));
}

void RealService::install(const FakeHome &home) const
{
    const fs::path bin = home.path() / ".local" / "bin";
    fs::create_directories(bin);
    // Throws if the link already exists, so a home can be installed into only once.
    fs::create_symlink(m_environment / "bin" / "tovask", bin / "tovask");
    const fs::path config = home.path() / ".config" / "tovask";
    fs::create_directories(config);
    // The temporary stream closes at the end of the statement, so the settings are on disk when
    // install() returns.
    std::ofstream(config / "settings.json") << nlohmann::json{{"model", m_model.string()}, {"language", "en"}}.dump();
}

void RealService::stop(const FakeHome &home) const
{
    QProcess stop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // HOME is what tells the command which daemon is meant.
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(home.path().string()));
    stop.setProcessEnvironment(environment);
    stop.setProcessChannelMode(QProcess::ForwardedChannels);
    stop.start(QString::fromStdString((m_environment / "bin" / "python").string()),
               {QStringLiteral("-m"), QStringLiteral("tovask.daemon"), QStringLiteral("--stop")});
    stop.waitForFinished(30'000);
}

std::string RealService::log(const FakeHome &home)
{
    // A log that does not exist reads as an empty string.
    std::ifstream in(home.path() / ".local" / "state" / "tovask" / "service.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
}
