// morvex info FILE...: the figures of tapes and CLS files: blocks and records,
// moves and arcs, length in total and per feed, machining time, extents, tools
// and compensations; a table, or JSON with --format json.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli_common.h"
#include "path_figures.h"
#include "messages.h"

namespace {

struct FileFigures {
    std::string name;
    bool isTape = false;
    // Counted for tapes; for a CLS file it is shown as null or "-", not as 0.
    std::uint64_t blocks = 0;
    std::uint64_t records = 0;
    PathFigures figures;
};

// Sums of the figures that add up over files.
struct Totals {
    // `tapes` decides whether a sum of blocks is shown: with CLS files alone it would be a
    // misleading 0.
    std::size_t files = 0, tapes = 0;
    std::uint64_t blocks = 0, records = 0;
    std::size_t moves = 0, arcs = 0, offArcs = 0, movesBeforeFeed = 0;
    double length = 0, lengthBeforeFeed = 0, minutes = 0;
    // Starts true and is and-ed with the flag of each file added, so one file with untimed moves
    // marks the whole sum as incomplete.
    bool timeComplete = true;

    // Extents, tools, compensations and the figures per feed are not summed; the total row and the
    // JSON total go without them.
    void Add(const FileFigures& f) {
        ++files;
        // The comma joins both steps under the if: a CLS file adds neither to `tapes` nor to
        // `blocks`.
        if (f.isTape) ++tapes, blocks += f.blocks;
        records += f.records;
        moves += f.figures.moves;
        arcs += f.figures.arcs;
        offArcs += f.figures.offArcs;
        movesBeforeFeed += f.figures.movesBeforeFeed;
        length += f.figures.length;
        lengthBeforeFeed += f.figures.lengthBeforeFeed;
        minutes += f.figures.minutes;
        timeComplete = timeComplete && f.figures.timeComplete;
    }
};

// Values for JSON: lengths to four decimals, minutes to six.
double Mm(double v) { return std::round(v * 1e4) / 1e4 + 0.0; }
// Six decimals of a minute are steps of 0.06 ms: 1.23456789 gives 1.234568. Adding 0.0 turns a
// negative zero, which -0.0000001 rounds to, into a plain 0.
double Minutes(double v) { return std::round(v * 1e6) / 1e6 + 0.0; }

// Left is G41 and right is G42: left with number 7 gives G41 D7.
std::string CompensationName(const CutterCompensation& c) {
    return (c.left ? "G41 D" : "G42 D") + std::to_string(c.number);
}

nlohmann::ordered_json BeforeFeedJson(std::size_t moves, double length) {
    return {{"moves", moves}, {"length_mm", Mm(length)}};
}

// What a file does not have is written as null, not left out, so that the file objects share the
// same keys: blocks of a CLS file, extents of an empty path, the time at a feed not above 0.
nlohmann::ordered_json FileJson(const FileFigures& f) {
    const PathFigures& p = f.figures;
    // Made an array at once: a default value is null, and a path without feeds would then give
    // null instead of [].
    nlohmann::ordered_json feeds = nlohmann::ordered_json::array();
    for (const FeedFigures& feed : p.feeds) {
        // At a feed of 0 or below there is no time to give, so time_min is null there, while moves
        // and length are still listed.
        feeds.push_back({{"feed_mm_min", feed.feed},
                         {"moves", feed.moves},
                         {"length_mm", Mm(feed.length)},
                         {"time_min", feed.feed > 0 ? nlohmann::ordered_json(Minutes(feed.minutes)) : nlohmann::ordered_json()}});
    }
    // Stays null when the path has no extents; the corners of the box are read just when it is not
    // empty.
    nlohmann::ordered_json extents;
    const Box3& b = p.extents;
    if (!b.empty) {
        extents = {{"x", {{"min", Mm(b.min.x)}, {"max", Mm(b.max.x)}}},
                   {"y", {{"min", Mm(b.min.y)}, {"max", Mm(b.max.y)}}},
                   {"z", {{"min", Mm(b.min.z)}, {"max", Mm(b.max.z)}}}};
    }
    nlohmann::ordered_json compensations = nlohmann::ordered_json::array();
    for (const CutterCompensation& c : p.compensations) {
        compensations.push_back({{"side", c.left ? "left" : "right"}, {"number", c.number}});
    }
    // ordered_json writes the keys in this order, where plain json would sort them by name.
    return {{"file", f.name},
            {"kind", f.isTape ? "tape" : "cls"},
            {"blocks", f.isTape ? nlohmann::ordered_json(f.blocks) : nlohmann::ordered_json()},
            {"records", f.records},
            {"moves", p.moves},
            {"arcs", p.arcs},
            {"arcs_off_circle", p.offArcs},
            {"length_mm", Mm(p.length)},
            {"before_first_feed", BeforeFeedJson(p.movesBeforeFeed, p.lengthBeforeFeed)},
            {"feeds", feeds},
            {"time_min", Minutes(p.minutes)},
            {"time_complete", p.timeComplete},
            {"extents_mm", extents},
            {"tools", p.tools},
            {"compensations", compensations}};
}

// The total is there for a single file too, unlike in the table, so that a program reading the
// output finds the same two keys whatever the number of files.
std::string Json(const std::vector<FileFigures>& files, const Totals& t) {
    nlohmann::ordered_json out;
    out["files"] = nlohmann::ordered_json::array();
    for (const FileFigures& f : files) out["files"].push_back(FileJson(f));
    out["total"] = {{"files", t.files},
                    {"blocks", t.tapes > 0 ? nlohmann::ordered_json(t.blocks) : nlohmann::ordered_json()},
                    {"records", t.records},
                    {"moves", t.moves},
                    {"arcs", t.arcs},
                    {"arcs_off_circle", t.offArcs},
                    {"length_mm", Mm(t.length)},
                    {"before_first_feed", BeforeFeedJson(t.movesBeforeFeed, t.lengthBeforeFeed)},
                    {"time_min", Minutes(t.minutes)},
                    {"time_complete", t.timeComplete}};
    return out.dump(2) + "\n";
}

// Rows of cells printed in columns: the first `leftColumns` aligned left, the rest right.
std::string Columns(const std::vector<std::vector<std::string>>& rows, std::size_t leftColumns,
                    std::size_t lastLeft = 0) {
    // The first pass finds the widest cell of each column; `width` grows with the longest row, so
    // rows may differ in length.
    std::vector<std::size_t> width;
    auto cells = [](const std::string& s) {
        std::size_t n = 0;  // characters, not bytes: names may be UTF-8
        // Bytes of the form 10xxxxxx continue a character and are not counted: Н33 is the four
        // bytes D0 9D 33 33 and counts 3.
        for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    for (const auto& row : rows) {
        if (width.size() < row.size()) width.resize(row.size(), 0);
        for (std::size_t k = 0; k < row.size(); ++k) width[k] = std::max(width[k], cells(row[k]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t k = 0; k < row.size(); ++k) {
            // lastLeft counts from the end of the row at hand: with 14 cells and lastLeft 2, the
            // cells at k = 12 and 13 are aligned left as well.
            const bool left = k < leftColumns || (lastLeft > 0 && k + lastLeft >= row.size());
            // Cannot go below zero, as width[k] is the largest count of its column from the first
            // pass.
            const std::string pad(width[k] - cells(row[k]), ' ');
            if (k) line += "  ";
            line += left ? row[k] + pad : pad + row[k];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

std::string Range(double min, double max) { return FormatMillimetres(min) + ".." + FormatMillimetres(max); }

std::string Table(const std::vector<FileFigures>& files, const Totals& t) {
    std::vector<std::vector<std::string>> rows{{"FILE", "BLOCKS", "RECORDS", "MOVES", "ARCS", "OFF", "LENGTH mm",
                                                "BEFORE FEED mm", "TIME", "X mm", "Y mm", "Z mm", "TOOLS",
                                                "COMPENSATIONS"}};
    std::vector<std::vector<std::string>> feeds{{"FILE", "FEED mm/min", "MOVES", "LENGTH mm", "TIME"}};
    for (const FileFigures& f : files) {
        const PathFigures& p = f.figures;
        std::string tools, comps;
        for (const long long tool : p.tools) {
            if (!tools.empty()) tools += ' ';
            tools += std::to_string(tool);
        }
        for (const CutterCompensation& c : p.compensations) {
            // Compensations are parted by a comma because a name holds a space itself, as in G41
            // D7, G42 D8; for tool numbers a space is enough.
            if (!comps.empty()) comps += ", ";
            comps += CompensationName(c);
        }
        const Box3& b = p.extents;
        // A star after the time tells that some moves are not timed in it; the note under the
        // table explains the star.
        rows.push_back({f.name, f.isTape ? std::to_string(f.blocks) : "-", std::to_string(f.records),
                        std::to_string(p.moves), std::to_string(p.arcs), std::to_string(p.offArcs),
                        FormatMillimetres(p.length),
                        FormatMillimetres(p.lengthBeforeFeed), FormatDuration(p.minutes) + (p.timeComplete ? "" : "*"),
                        b.empty ? "-" : Range(b.min.x, b.max.x), b.empty ? "-" : Range(b.min.y, b.max.y),
                        b.empty ? "-" : Range(b.min.z, b.max.z), tools.empty() ? "-" : tools,
                        comps.empty() ? "-" : comps});
        // Moves before the first feed are counted apart from p.feeds, so they get a row of their
        // own with "none" as the feed and no time.
        if (p.movesBeforeFeed > 0) {
            feeds.push_back({f.name, "none", std::to_string(p.movesBeforeFeed),
                             FormatMillimetres(p.lengthBeforeFeed), "-"});
        }
        for (const FeedFigures& feed : p.feeds) {
            feeds.push_back({f.name, FormatMillimetres(feed.feed), std::to_string(feed.moves),
                             FormatMillimetres(feed.length), feed.feed > 0 ? FormatDuration(feed.minutes) : "-"});
        }
    }
    // Counts files read, not files named: of two inputs with one unreadable, no total row is
    // printed.
    if (files.size() > 1) {
        // The five empty cells bring this row to the 14 of the others. With 9 cells, lastLeft
        // would fall on k = 7 and 8, and the length before feed and the time would be aligned
        // left.
        rows.push_back({"total", t.tapes > 0 ? std::to_string(t.blocks) : "-", std::to_string(t.records),
                        std::to_string(t.moves), std::to_string(t.arcs), std::to_string(t.offArcs),
                        FormatMillimetres(t.length),
                        FormatMillimetres(t.lengthBeforeFeed),
                        FormatDuration(t.minutes) + (t.timeComplete ? "" : "*"), "", "", "", "", ""});
    }
    std::string out = Columns(rows, 1, 2);
    // t.timeComplete is false exactly when some file's flag is, so the note appears together with
    // a star.
    if (!t.timeComplete) out += "* moves with no feed, or at a feed not above 0, have no time\n";
    // The heading is a row itself, so more than one row means that there is a feed to show.
    if (feeds.size() > 1) out += "\n" + Columns(feeds, 1);
    return out;
}

}  // namespace

int RunInfoCommand(int argc, char** argv) {
    CLI::App app{"Prints the figures of each tape (converted in memory) or CLS file: blocks and CLS records,\n"
                 "moves and arcs, the path's length in total and per feed, the machining time those feeds give\n"
                 "(moves before the first feed counted apart), the extents of the path, the tools and cutter\n"
                 "compensations. Several files give one row each and a total.",
                 "morvex info"};
    std::vector<std::string> inputs;
    std::string format = "table", output = "-", startText;
    app.add_option("FILE", inputs, "tapes or CLS files")->required();
    app.add_option("--format", format, "table (default) or json")->type_name("FORMAT");
    app.add_option("-s,--start", startText, "start point of the tool for tapes, mm (default 0,0,0)")
        ->type_name("X,Y,Z");
    app.add_option("-o,--output", output, "file to write; - for standard output (default)")->type_name("OUT");
    bool replace = false;
    app.add_flag("-y,--yes", replace, "replace an existing output file");
    app.footer("Exit status: 0 every file read, 1 a file could not be read, 2 usage error.");

    if (const int status = cli::Parse(app, argc, argv); status >= 0) return status;
    if (format != "table" && format != "json") return cli::UsageError(app, "--format must be table or json: '" + format + "'");
    Vec3 start;
    std::string reason;
    if (!startText.empty() && !cli::ParseStartOption(startText, start, reason)) return cli::UsageError(app, reason);

    int status = cli::kExitOk;
    std::vector<FileFigures> files;
    Totals totals;
    for (const std::string& name : inputs) {
        PathFileFigures read;
        const PathRead result = ReadPathFigures(
            CPathInput::File(name, start), read,
            [&](const CPathMessage& m) { cli::PrintError(cli::MessageLine(name, m.line, SeverityName(m.severity), m.text)); },
            [&](const CRecordPlace& place, std::string_view reason) {
                cli::PrintError(cli::MessageLine(name, place.clsLine, "warning", reason));
            });
        // A file that breaks off midway is dropped whole: what `read` holds of it reaches neither
        // the rows nor the totals, and the loop goes on with the next file.
        if (result != PathRead::Read) {
            cli::PrintError(cli::MessageLine(name, 0, "error",
                                             result == PathRead::CannotOpen ? cli::CannotOpenText(name)
                                                                            : "reading the file failed"));
            status = cli::kExitFailed;
            continue;
        }
        FileFigures f;
        f.name = name;
        f.isTape = read.isTape;
        f.blocks = read.blocks;
        f.records = read.records;
        f.figures = read.figures;
        // Must come before the push_back, which moves f away.
        totals.Add(f);
        files.push_back(std::move(f));
    }
    // No file could be read: status is kExitFailed by now, since FILE is required, and the output
    // stays untouched.
    if (files.empty()) return status;
    cli::COutputRules rules;
    rules.inputs = inputs;
    rules.replace = replace;
    const int written = cli::WriteOutput(output, format == "json" ? Json(files, totals) : Table(files, totals), rules);
    // A failed write takes precedence; otherwise one unreadable file still gives 1, though the
    // figures of the others were written.
    return written != cli::kExitOk ? written : status;
}
