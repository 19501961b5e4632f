/*
 * Runs each web request as a libcurl easy handle on one shared multi handle and delivers its end
 * through an awaitable completion. start() creates that completion, shares it between the transfer
 * and the awaiter, configures the transfer and passes it to Impl, which owns it while it runs. No
 * data moves until poll() drives the multi handle; finish_done() then takes out the ended
 * transfers and has them complete their results. A failure during setup goes through the same
 * completion, as a connection error.
 */
#include "platform/http/WebClient.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>

#include <array>
#include <map>
#include <variant>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/http/PictureHeader.h"
#include "platform/text/UrlEncoding.h"

namespace platform::http {

const char* to_string(Outcome outcome) {
    switch (outcome) {
        case Outcome::Success:
            return "success";
        case Outcome::HttpError:
            return "HTTP error status";
        case Outcome::ConnectionError:
            return "connection error";
        case Outcome::DataError:
            return "data error";
    }
    return "unknown";
}

namespace {

using TextCompletion = std::shared_ptr<Completion<Response>>;
using PictureCompletion = std::shared_ptr<Completion<PictureResponse>>;

// Lowest status treated as an error: 400 ends as HttpError, while 399 and anything below, such as
// 304, stays Success.
constexpr long kFirstErrorStatus = 400;

// One request on its easy handle, with everything libcurl reads from or writes into while it runs.
class Transfer {
  public:
    // The alternative held in completion decides whether the reply is delivered as text or as a
    // picture. A failed curl_easy_init() is not reported here; configure() notices the null
    // handle.
    Transfer(std::variant<TextCompletion, PictureCompletion> completion, std::size_t body_limit)
        : easy_(curl_easy_init()), completion_(std::move(completion)), body_limit_(body_limit) {}
    ~Transfer() {
        curl_slist_free_all(headers_);
        if (easy_ != nullptr) {
            curl_easy_cleanup(easy_);
        }
    }
    // libcurl keeps raw pointers to this object, its error buffer and its request body, so a
    // Transfer must stay at one address while its handle is in use.
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    [[nodiscard]] CURL* easy() const { return easy_; }

    // Sets every option shared by all requests; false when libcurl refused one.
    bool configure(const std::string& url, const WebClientOptions& options) {
        if (easy_ == nullptr) {
            setup_error_ = "the request could not be created";
            return false;
        }
        // All the calls run before their results are looked at, and the first failure in list
        // order supplies the message. libcurl copies string options, so url may go away
        // afterwards.
        const std::array<CURLcode, 14> results{
            curl_easy_setopt(easy_, CURLOPT_URL, url.c_str()),
            curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https"),
            curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
            curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L),
            curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, options.max_redirects),
            curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L),
            curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L),
            curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(options.connect_timeout.count())),
            curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(options.total_timeout.count())),
            curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L),
            curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::on_body),
            curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this),
            curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_.data()),
            curl_easy_setopt(easy_, CURLOPT_PRIVATE, this),
        };
        for (CURLcode result : results) {
            if (result != CURLE_OK) {
                setup_error_ = curl_easy_strerror(result);
                return false;
            }
        }
        if (options.ca_file) {
            const std::string ca = options.ca_file->string();
            if (const CURLcode r = curl_easy_setopt(easy_, CURLOPT_CAINFO, ca.c_str());
                r != CURLE_OK) {
                setup_error_ = curl_easy_strerror(r);
                return false;
            }
        }
        return true;
    }

    bool set_form(const Form& form) {
        std::vector<text::FormField> fields;
        fields.reserve(form.size());
        for (const auto& f : form) {
            fields.push_back({f.name, f.value});
        }
        // Kept in a member because CURLOPT_POSTFIELDS stores only the pointer: the encoded text
        // must stay unchanged until the transfer ends.
        request_body_ = text::form_encode_fields(fields);
        headers_ = curl_slist_append(headers_, "Content-Type: application/x-www-form-urlencoded");
        // No "100-continue" round trip: form bodies are small.
        headers_ = curl_slist_append(headers_, "Expect:");
        if (headers_ == nullptr) {
            setup_error_ = "out of memory";
            return false;
        }
        // CURLOPT_POSTFIELDS is also what turns the request into a POST; a transfer that skips
        // set_form() stays a GET.
        const std::array<CURLcode, 3> results{
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request_body_.size())),
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_body_.c_str()),
            curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_),
        };
        for (CURLcode result : results) {
            if (result != CURLE_OK) {
                setup_error_ = curl_easy_strerror(result);
                return false;
            }
        }
        return true;
    }

    // Completes the waiting routine's result from how the transfer ended.
    void finish(CURLcode code) {
        long status = 0;
        if (easy_ != nullptr) {
            curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        }
        Outcome outcome = Outcome::Success;
        std::string error;
        // Checked ahead of code, because on_body() stopping the transfer makes libcurl report a
        // write error, which would otherwise pass for a connection error.
        if (body_too_large_) {
            outcome = Outcome::DataError;
            error = "the reply is larger than " + std::to_string(body_limit_) + " bytes";
        } else if (code != CURLE_OK) {
            outcome = Outcome::ConnectionError;
            error = curl_easy_strerror(code);
            // The buffer starts zeroed and libcurl does not fill it for every failure, so the
            // detail is added only when there is one.
            if (error_buffer_[0] != '\0') {
                error += ": ";
                error += error_buffer_.data();
            }
        } else if (status >= kFirstErrorStatus) {
            outcome = Outcome::HttpError;
            error = "HTTP status " + std::to_string(status);
        }
        complete(outcome, status, std::move(error));
    }

    // Completes with a failure that happened before the request went out.
    void fail_setup() { complete(Outcome::ConnectionError, 0, setup_error_); }
    void fail(std::string error) { complete(Outcome::ConnectionError, 0, std::move(error)); }

  private:
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        const std::size_t bytes = size * count;
        // The limit applies to the sum of the pieces received so far, and a piece that would cross
        // it is refused whole. With a limit of 10 and 8 bytes stored, a piece of 2 is kept and a
        // piece of 3 ends the transfer.
        if (t.reply_.size() + bytes > t.body_limit_) {
            t.body_too_large_ = true;
            return 0;  // aborts the transfer
        }
        t.reply_.append(data, bytes);
        return bytes;
    }

    // Common exit for success and failure, to be run once per transfer because it moves the reply
    // out. A text response gets whatever body arrived, even on an error; a picture is examined
    // only after Success.
    void complete(Outcome outcome, long status, std::string error) {
        if (auto* text = std::get_if<TextCompletion>(&completion_)) {
            (*text)->complete(Response{outcome, status, std::move(reply_), std::move(error)});
            return;
        }
        auto& picture = std::get<PictureCompletion>(completion_);
        PictureResponse result{outcome, status, nullptr, std::move(error)};
        if (outcome == Outcome::Success) {
            std::vector<std::uint8_t> bytes(reply_.begin(), reply_.end());
            auto checked = check_picture(bytes);
            // The check yields either the dimensions or an error text. A 200 reply whose bytes are
            // refused therefore ends as DataError, with status still 200 and no sprite.
            if (const auto* size = std::get_if<PictureSize>(&checked)) {
                auto sprite = std::make_shared<Sprite>();
                sprite->encoded = std::move(bytes);
                sprite->width = size->width;
                sprite->height = size->height;
                result.sprite = std::move(sprite);
            } else {
                result.outcome = Outcome::DataError;
                result.error = std::move(std::get<std::string>(checked));
            }
        }
        picture->complete(std::move(result));
    }

    CURL* easy_;
    std::variant<TextCompletion, PictureCompletion> completion_;
    std::size_t body_limit_;
    std::string request_body_;
    std::string reply_;
    bool body_too_large_ = false;
    curl_slist* headers_ = nullptr;
    std::array<char, CURL_ERROR_SIZE> error_buffer_{};
    std::string setup_error_;
};

}  // namespace

// Between calls, an easy handle is in transfers exactly when it has been added to multi, and the
// map entry owns its Transfer.
struct WebClient::Impl {
    CURLM* multi = curl_multi_init();
    std::map<CURL*, std::unique_ptr<Transfer>> transfers;

    // The order matters: handles leave the multi handle first, clear() then destroys them, and the
    // multi handle goes last. With a null multi the map is empty, since begin() refuses transfers,
    // so the loop does nothing.
    ~Impl() {
        for (auto& [easy, transfer] : transfers) {
            curl_multi_remove_handle(multi, easy);
            transfer->fail("the web client was shut down");
        }
        transfers.clear();
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }

    // Takes ownership. On failure the transfer completes its result and is destroyed on return,
    // while the awaiter's share keeps the completion alive. Adding a handle sends nothing yet;
    // that waits for the next poll().
    void begin(std::unique_ptr<Transfer> transfer) {
        if (multi == nullptr) {
            transfer->fail("the web client could not be created");
            return;
        }
        if (const CURLMcode r = curl_multi_add_handle(multi, transfer->easy()); r != CURLM_OK) {
            transfer->fail(curl_multi_strerror(r));
            return;
        }
        CURL* easy = transfer->easy();
        transfers.emplace(easy, std::move(transfer));
    }

    void finish_done() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // Handle and result are copied out first because the message does not survive
            // curl_multi_remove_handle().
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto it = transfers.find(easy);
            if (it == transfers.end()) {
                continue;
            }
            // The transfer leaves the map before finish() completes its result, so in_flight() no
            // longer counts it and no iterator is held if the completion leads to new requests.
            auto transfer = std::move(it->second);
            transfers.erase(it);
            curl_multi_remove_handle(multi, easy);
            transfer->finish(code);
        }
    }
};

WebClient::WebClient(WebClientOptions options)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
    // Construction still succeeds; begin() then fails the requests it is given.
    if (impl_->multi == nullptr) {
        spdlog::error("the web client's transfer handle could not be created");
    }
}

WebClient::~WebClient() = default;

namespace {

template <class T>
std::unique_ptr<Transfer> make_transfer(std::shared_ptr<Completion<T>> completion,
                                        const WebClientOptions& options) {
    return std::make_unique<Transfer>(std::move(completion), options.max_body_bytes);
}

}  // namespace

template <class Result>
CompletionAwaiter<Result> WebClient::start(const std::string& url, const Form* form) {
    auto completion = std::make_shared<Completion<Result>>();
    auto transfer = make_transfer(completion, options_);
    // set_form() runs only after configure() has succeeded, so it can rely on a non-null handle.
    if (!transfer->configure(url, options_) || (form != nullptr && !transfer->set_form(*form))) {
        transfer->fail_setup();
    } else {
        impl_->begin(std::move(transfer));
    }
    return await_completion(std::move(completion));
}

CompletionAwaiter<Response> WebClient::post(std::string url, Form form) {
    return start<Response>(url, &form);
}

CompletionAwaiter<Response> WebClient::get(std::string url) {
    return start<Response>(url, nullptr);
}

CompletionAwaiter<PictureResponse> WebClient::get_texture(std::string url) {
    return start<PictureResponse>(url, nullptr);
}

// Driving comes before collecting, so a transfer that ends during this call is completed in the
// same call.
void WebClient::poll() {
    if (impl_->multi == nullptr || impl_->transfers.empty()) {
        return;
    }
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    impl_->finish_done();
}

// Returns at once when nothing is in flight, so it cannot serve as a plain sleep.
void WebClient::wait(std::chrono::milliseconds at_most) {
    if (impl_->multi == nullptr || impl_->transfers.empty()) {
        return;
    }
    curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(at_most.count()), nullptr);
    poll();
}

void WebClient::attach(Engine& engine) {
    engine.add_frame_service([this] { poll(); });
}

// Counts a transfer until finish_done() has collected it; requests that failed in setup are not
// included.
std::size_t WebClient::in_flight() const {
    return impl_->transfers.size();
}

}  // namespace platform::http
