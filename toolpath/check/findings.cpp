/*
 * Files findings under their code, each either kept whole or merely counted. CountedOnly is asked
 * first; when it returns false it has counted nothing, and the finding then goes to Add. Both
 * share the per-kind last line and the severity counts, so a run of findings of one kind on one
 * line counts once.
 */
#include "findings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

const char* FindingSeverityName(FindingSeverity severity) {
    switch (severity) {
        case FindingSeverity::Error: return "error";
        case FindingSeverity::Warning: return "warning";
        case FindingSeverity::Note: return "note";
    }
    return "note";
}

CFindings::Kind& CFindings::KindOf(std::string_view code) {
    auto it = m_kinds.find(code);
    if (it == m_kinds.end()) it = m_kinds.emplace(std::string(code), Kind{}).first;
    return it->second;
}

CFindings::Kind& CFindings::KindOfLiteral(const char* code) {
    // Literals that share a slot just displace each other. The kept pointer stays valid as kinds
    // are added, since a std::map does not move its nodes.
    Recent& recent = m_recent[(reinterpret_cast<std::uintptr_t>(code) >> 3) % std::size(m_recent)];
    if (recent.code == code) return *recent.kind;
    Kind& kind = KindOf(code);
    recent = Recent{code, &kind};
    return kind;
}

void CFindings::Add(Finding finding) {
    Kind& kind = KindOf(finding.code);
    const bool first = kind.kept.empty() && kind.more == 0;
    if (!first && kind.lastLine == finding.line) {
        // The same kind again on its line: the finding shown counts it.
        if (kind.more == 0) kind.kept.back().count += finding.count;
        return;
    }
    kind.severity = finding.severity;
    kind.lastLine = finding.line;
    ++m_counts[static_cast<int>(finding.severity)];
    if (kind.kept.size() >= kPerKind) {
        ++kind.more;
        return;
    }
    finding.order = m_order++;
    kind.kept.push_back(std::move(finding));
}

bool CFindings::CountedOnly(const char* code, FindingSeverity severity, std::uint64_t line) {
    Kind& kind = KindOfLiteral(code);
    if (!(kind.more > 0 || (kind.kept.size() >= kPerKind && kind.lastLine != line))) return false;
    if (kind.lastLine == line && !(kind.kept.empty() && kind.more == 0)) return true;
    kind.severity = severity;
    kind.lastLine = line;
    ++kind.more;
    ++m_counts[static_cast<int>(severity)];
    return true;
}

std::vector<Finding> CFindings::Sorted() const {
    std::vector<Finding> out;
    for (const auto& [code, kind] : m_kinds) out.insert(out.end(), kind.kept.begin(), kind.kept.end());
    std::sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        if (a.line != b.line) return a.line < b.line;
        if (a.severity != b.severity) return a.severity < b.severity;
        return a.order < b.order;
    });
    return out;
}

std::vector<FindingOverflow> CFindings::Overflow() const {
    std::vector<FindingOverflow> out;
    for (const auto& [code, kind] : m_kinds) {
        if (kind.more > 0) out.push_back({code, kind.severity, kind.more});
    }
    return out;
}
