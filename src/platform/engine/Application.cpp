#include "platform/engine/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <spdlog/spdlog.h>
#include <algorithm>
#include <cctype>
#include <cerrno>

extern char** environ;

namespace platform {

bool is_openable_url(std::string_view url) {
    auto starts = [&](std::string_view prefix) {
        if (url.size() <= prefix.size()) {
            return false;
        }
        return std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    };
    if (!starts("http://") && !starts("https://")) {
        return false;
    }
    // A host must follow the scheme: "http:///etc/passwd" names a local file to some browsers.
    const auto host_start = url.find("//") + 2;
    const auto host_end = url.find_first_of("/?#", host_start);
    const auto authority = url.substr(host_start, host_end - host_start);
    const auto at = authority.rfind('@');
    const auto host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    if (host.empty() || host.front() == ':') {
        return false;
    }
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == ' ';
    });
}

bool Application::open_url(std::string_view url) {
    if (!is_openable_url(url)) {
        spdlog::warn("refused to open an address that is not http or https");
        return false;
    }
    opened_.emplace_back(url);
    if (!launch_browser) {
        return true;
    }
    std::string program = browser_program;
    std::string address(url);
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        spdlog::warn("could not start the browser");
        return false;
    }
    // The launcher's exit is collected later, a frame at a time: waiting here would stall the
    // frame for as long as the launcher runs, and never waiting would leave a zombie.
    launchers_.push_back(pid);
    reap_launchers();
    return true;
}

void Application::reap_launchers() {
    std::erase_if(launchers_, [](int pid) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // Ended (r == pid), or no longer ours to wait for (ECHILD); an interrupted wait tries
        // again next frame.
        return r == pid || (r < 0 && errno != EINTR);
    });
}

Application::~Application() {
    reap_launchers();
}

}  // namespace platform
