#pragma once

#include "batch/BatchState.h"

#include <string>
#include <vector>

// Tells the user what a batch does, from the states the runner publishes:
// one JSON object a line (--json), a progress line redrawn in place (a
// terminal), or plain lines (a pipe or a file). Each call compares the state
// with the last one shown and reports what changed: a file started,
// progressed, was done, failed, was stopped or never started.
class Reporter {
public:
    // names: the inputs as the user gave them, in the batch's order.
    Reporter(std::vector<std::string> names, bool json, bool terminal);

    // Something about the whole batch the user should know.
    void Notice(const std::string& text) { Note(nullptr, text); }
    void Show(const BatchState& state);
    // The batch has ended: the last changes and, in plain words, the counts.
    void Finish(const BatchState& state);

private:
    struct Seen {
        bool started = false;
        bool ended = false;
        int percent = -1;
    };

    void ShowFile(std::size_t file, const FileState& now, const BatchState& state);
    void Ended(std::size_t file, const FileState& now);
    void Progress(std::size_t file, const FileState& now, const BatchState& state);
    void Note(const std::string* input, const std::string& text);
    void Draw(const BatchState& state);
    void ClearLine();
    void Emit(const std::string& line);

    std::vector<std::string> m_names;
    bool m_json;
    bool m_terminal;
    bool m_lineShown = false;
    std::vector<Seen> m_seen;
    std::size_t m_noticesShown = 0;
};
