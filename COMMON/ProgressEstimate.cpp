#include "ProgressEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void ProgressEstimate::StartFile(double wallSeconds, double fileDuration, double remainingAfter) {
    m_start = wallSeconds;
    m_duration = std::isfinite(fileDuration) ? std::max(0.0, fileDuration) : 0.0;
    m_remainingAfter = std::isfinite(remainingAfter) ? std::max(0.0, remainingAfter) : 0.0;
    m_lastWall = wallSeconds;
    m_lastPosition = 0;
    m_haveReference = false;
    m_finished = false;
    // The rate of the last file is the best guess for the next: same settings,
    // same machine. It is kept.
}

void ProgressEstimate::Update(double wallSeconds, double positionSeconds) {
    if (m_finished || !std::isfinite(wallSeconds) || !std::isfinite(positionSeconds))
        return;
    positionSeconds = std::clamp(positionSeconds, 0.0, m_duration > 0 ? m_duration : 1e12);
    const double wall = wallSeconds - m_lastWall;
    if (wall <= 0) {
        m_lastPosition = std::max(m_lastPosition, positionSeconds);
        return;
    }
    if (!m_haveReference) {
        // The encoder's start-up is no measure of its speed: the rate counts
        // from its first progress on.
        if (positionSeconds > 0) {
            m_haveReference = true;
            m_lastWall = wallSeconds;
            m_lastPosition = positionSeconds;
        }
        return;
    }
    const double advance = positionSeconds - m_lastPosition;
    const double sample = advance / wall;
    // A stall leaves the rate as it was; the next real progress is measured
    // over the whole stall, so a stall that was real still slows it down.
    if (sample < kStallRate)
        return;
    if (m_rate <= 0) {
        m_rate = sample;
    } else {
        const double weight = std::clamp(kSmoothingPerSecond * wall, 0.05, kMaxWeight);
        m_rate += weight * (sample - m_rate);
    }
    m_lastWall = wallSeconds;
    m_lastPosition = positionSeconds;
}

void ProgressEstimate::FinishFile() {
    m_finished = true;
    m_lastPosition = m_duration;
}

double ProgressEstimate::Speed() const {
    return std::isfinite(m_rate) && m_rate > 0 ? m_rate : 0.0;
}

double ProgressEstimate::FileSecondsLeft() const {
    if (m_finished)
        return 0;
    const double left = std::max(0.0, m_duration - m_lastPosition);
    return left / std::max(Speed(), kSpeedFloor);
}

double ProgressEstimate::BatchSecondsLeft() const {
    return FileSecondsLeft() + m_remainingAfter / std::max(Speed(), kSpeedFloor);
}

int ProgressEstimate::Percent() const {
    if (m_finished)
        return 100;
    if (m_duration <= 0)
        return 0;
    return static_cast<int>(std::clamp(m_lastPosition / m_duration * 100.0, 0.0, 100.0));
}

std::string FormatDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    const long long total = static_cast<long long>(std::min(seconds + 0.5, 359999.0 * 100));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}
