#pragma once

#include "platform/CancelToken.h"
#include "platform/Sleeper.h"

namespace kelmot {

/// Real pauses that end as soon as the token is cancelled: the update's fixed waits (up to
/// 20 s for a boot) must not hold a cancelled sequence.
class TokenSleeper : public Sleeper {
public:
    /// `token` must outlive the sleeper.
    explicit TokenSleeper(const CancelToken& token) : token(token) {}
    void sleepMs(int milliseconds) override;

private:
    const CancelToken& token;
};

} // namespace kelmot
