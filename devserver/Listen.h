#pragma once

// Opening a listening TCP acceptor, shared by the realtime and web servers so both bind the same
// way (address reuse, the system's largest backlog) and report a failure in the same words.

#include <spdlog/spdlog.h>

#include <asio.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace devserver {

// Opens an acceptor on `context` (an io_context or an executor such as a strand) listening on
// bind_address:port. Logs under `log_name` and returns null when the address is bad or the
// port cannot be bound.
template <typename Context>
std::unique_ptr<asio::ip::tcp::acceptor> open_listener(Context&& context, std::string_view log_name,
                                                       const std::string& bind_address,
                                                       std::uint16_t port) {
    asio::error_code error;
    const auto address = asio::ip::make_address(bind_address, error);
    if (error) {
        spdlog::error("{}: bad bind address {}: {}", log_name, bind_address, error.message());
        return nullptr;
    }
    auto acceptor = std::make_unique<asio::ip::tcp::acceptor>(std::forward<Context>(context));
    const asio::ip::tcp::endpoint endpoint(address, port);
    acceptor->open(endpoint.protocol(), error);
    if (!error) {
        acceptor->set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
        acceptor->bind(endpoint, error);
    }
    if (!error) {
        acceptor->listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        spdlog::error("{}: cannot listen on {}:{}: {}", log_name, bind_address, port,
                      error.message());
        return nullptr;
    }
    return acceptor;
}

}  // namespace devserver
