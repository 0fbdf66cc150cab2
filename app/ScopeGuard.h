#pragma once

#include <utility>

// Runs an undo step when the scope it guards is left, however it is left,
// unless dismissed first.
template <class Undo> class ScopeGuard {
public:
    explicit ScopeGuard(Undo undo) : m_undo(std::move(undo)) {}
    ~ScopeGuard() {
        if (m_armed)
            m_undo();
    }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

    // The scope ends in a state that must stay as it is.
    void Dismiss() { m_armed = false; }

private:
    Undo m_undo;
    bool m_armed = true;
};
