#pragma once

#include <string>

// Speed and time left of a running conversion, from the encoder's position and
// the wall clock. Time is always handed in, so the estimate is the same however
// fast the caller runs.
//
// The rate (encoded seconds per wall second) is smoothed exponentially, so one
// late progress line does not swing it; while the encoder makes no progress
// the smoothed rate is not pulled towards zero straight away: time left then
// grows only as fast as the wall clock runs, never by minutes at once.
class ProgressEstimate {
public:
    // A new file starts at wallSeconds; fileDuration is its length and
    // remainingAfter the summed length of the files still to go after it.
    void StartFile(double wallSeconds, double fileDuration, double remainingAfter);
    // The encoder has reached positionSeconds of the file at wallSeconds.
    void Update(double wallSeconds, double positionSeconds);
    // The file is done: its time left is 0 from now on.
    void FinishFile();

    // Whether a speed has been measured (on this file or an earlier one);
    // until then the times left are guesses at the slowest speed.
    bool Known() const { return m_rate > 0; }
    // × real time; 0 until known.
    double Speed() const;
    // Seconds; never negative, never infinite. 0 once the file is finished.
    double FileSecondsLeft() const;
    double BatchSecondsLeft() const;
    // Whole per cent of the file, 0 ... 100.
    int Percent() const;

    // Weight of a new rate sample per second of wall time between samples.
    static constexpr double kSmoothingPerSecond = 0.5;
    // No one sample, however long the wait before it, moves the rate more.
    static constexpr double kMaxWeight = 0.25;
    // Below this the encoder is taken as stalled: its rate is not updated.
    static constexpr double kStallRate = 1e-3;
    // The slowest speed ever assumed, so time left stays finite.
    static constexpr double kSpeedFloor = 0.01;

private:
    double m_start = 0;
    double m_duration = 0;
    double m_remainingAfter = 0;
    double m_lastWall = 0;
    double m_lastPosition = 0;
    double m_rate = 0; // smoothed; 0 = not yet known
    bool m_haveReference = false;
    bool m_finished = false;
};

// "0:41", "1:02:03"; a negative or non-finite value gives "0:00".
std::string FormatDuration(double seconds);
