#pragma once

// The system clipboard. InMemoryClipboard keeps the text in the process; a front end with a real
// window may supply one backed by its windowing system.

#include <string>
#include <string_view>

namespace platform::device {

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    virtual void set_text(std::string_view text) = 0;
    [[nodiscard]] virtual std::string text() const = 0;
};

class InMemoryClipboard final : public Clipboard {
  public:
    void set_text(std::string_view text) override { text_ = text; }
    [[nodiscard]] std::string text() const override { return text_; }

  private:
    std::string text_;
};

}  // namespace platform::device
