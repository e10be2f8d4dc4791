#pragma once
// The error object that a failing platform operation gives back through an out-argument. Only its
// description is ever shown.
#include <cstdint>
#include <memory>
#include <string>

class CFError {
public:
    CFError(std::string domain, int64_t code, std::string description)
        : domain_(std::move(domain)), code_(code), description_(std::move(description)) {}
    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    const std::string& description() const { return description_; }

private:
    std::string domain_;
    int64_t code_;
    std::string description_;
};
using CFErrorRef = std::shared_ptr<CFError>;

inline std::string CFErrorCopyDescription(const CFErrorRef& error) {
    return error ? error->description() : std::string();
}

// Fills an out-argument when the caller gave one.
inline void CFErrorSet(CFErrorRef* out, std::string domain, int64_t code, std::string description) {
    if (out) *out = std::make_shared<CFError>(std::move(domain), code, std::move(description));
}
