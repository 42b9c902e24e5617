// Sections: colours and page geometry | fonts | text | the renderer (page
// frame, blocks) | page 1 | the strip along the pipe | tables | the whole report
#include "Report/PdfReport.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <memory>
#include <mutex>

#include "Base/Log.h"
#include "Base/Text.h"
#include "Base/Version.h"
#include "Report/ObservationsCsv.h"
#include "Report/Thumbnail.h"
#include "Report/ThumbnailQueue.h"

namespace report {

namespace {

// ---- colours and page geometry -----------------------------------------------------------

struct Rgb {
    // Channels run from 0 to 1, the range cairo_set_source_rgb expects.
    double r, g, b;
};
// Splits 0xRRGGBB into its three bytes and scales each by 1/255, so 0xFF8000 gives (1, about
// 0.502, 0).
constexpr Rgb Hex(uint32_t v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
// The logo's ink and red, the UI's slate (its button colour) and greys.
constexpr Rgb kInk = Hex(0x1E2126);
constexpr Rgb kAccent = Hex(0xE9212D);
constexpr Rgb kGrey = Hex(0x4A4F57);
constexpr Rgb kMuted = Hex(0x6B717C);
constexpr Rgb kSlate = Hex(0x5C6378);
// The background of the job panel, the pipe bar and a thumbnail box that has no image.
constexpr Rgb kPanel = Hex(0xF3F4F6);
// Fill for every other row of the two tables.
constexpr Rgb kZebra = Hex(0xF7F8FA);
constexpr Rgb kRule = Hex(0xD5D8DE);
constexpr Rgb kWhite = Hex(0xFFFFFF);
// Text and bars for unreadable notes and stills that could not be shown.
constexpr Rgb kWarn = Hex(0xB3261E);

// 210 × 297 mm at 72/25.4 points per millimetre.
constexpr double kPageWidth = 595.2756;  // A4, points
constexpr double kPageHeight = 841.8898;
constexpr double kMargin = 42;
// 595.2756 − 84 = 511.2756 points between the margins.
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kHeaderRule = 54;  // the red rule under the page header
constexpr double kBodyTop = kHeaderRule + 22;
// 801.89 points from the top. The body ends 14 points above the rule, at 787.89, and Need and the
// table loops compare against that value.
constexpr double kFooterRule = kPageHeight - 40;
constexpr double kBodyBottom = kFooterRule - 14;

// Thumbnail box in a table row, 4:3 like the camera's stills.
constexpr double kThumbWidth = 96;
constexpr double kThumbHeight = 72;
// Applied on each side of a table cell, so the text width is the column width minus 10.
constexpr double kCellPad = 5;
// A remark longer than this many lines is cut with "…", so a row always fits a page.
constexpr int kMaxRemarkLines = 28;
// Thumbnails made ahead of the row being drawn (a few pages' worth).
constexpr size_t kThumbnailsAhead = 24;
// Past this many marks the strip shows how many lie along each of
// kStripBins stretches of the pipe instead of numbered marks.
constexpr size_t kMaxNumberedMarks = 60;
// With 60 bins, a 120 m pipe gives bars 2 m wide.
constexpr int kStripBins = 60;

const char* const kDash = "\xE2\x80\x94";  // an em dash for a value not given

// ---- fonts ---------------------------------------------------------------------------------

const char* const kFontFamily = "Roboto,DejaVu Sans,sans-serif";

// ---- text ----------------------------------------------------------------------------------

struct Font {
    // Default font for a text run; each block passes its own size, weight and colour.
    double size = 9;
    bool bold = false;
    Rgb color = kInk;
};

// Valid UTF-8 for pango: a malformed byte becomes U+FFFD, control characters
// other than the line break become spaces.
std::string CleanText(std::string_view text) {
    // A sequence of length n that starts at or above 0x80 is copied whole. A byte Utf8SequenceAt
    // rejects, where n is 0, is replaced and skipped one byte at a time, and an ASCII control such
    // as a tab becomes a single space. So "a\tb" becomes "a b", while '\n' is kept for line
    // breaks.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = Utf8SequenceAt(text, i);
        if (n == 0) {
            out.append("\xEF\xBF\xBD");
            ++i;
        } else if (c == '\n' || c >= 0x80) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
            ++i;
        }
    }
    return out;
}

// Drops the layout reference when a LayoutPtr goes out of scope, so measuring helpers leave
// nothing behind.
struct LayoutFree {
    void operator()(PangoLayout* l) const { g_object_unref(l); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutFree>;

// ---- the renderer --------------------------------------------------------------------------

struct NodeLabel;

// Lays out the whole report top to bottom, keeping a cursor y_ in points from the page top. It
// runs twice. The counting pass has no thumbnail queue, so drawing_ is false: shapes are skipped
// and text is measured but not shown, leaving only page_ counted. The drawing pass gets that count
// as pageCount_ for the footers. Both passes must take the same layout decisions for the count to
// match.
class Renderer {
public:
    // `thumbnails` (drawing pass only) makes the stills' thumbnails in row order.
    Renderer(cairo_t* cr, const ReportData& data, const PdfOptions& options, ThumbnailQueue* thumbnails, int pageCount)
        : cr_(cr), data_(data), options_(options), thumbnails_(thumbnails), drawing_(thumbnails != nullptr),
          pageCount_(pageCount) {}

    // Returns false only when the progress callback asks to stop during the observation table.
    bool Run(const std::function<bool(double)>& progress, std::string* error);
    // The number of BeginPage calls so far.
    int Pages() const { return page_; }

private:
    // text
    LayoutPtr Layout(std::string_view text, const Font& font, double width, PangoAlignment align = PANGO_ALIGN_LEFT,
                     int maxLines = 0) const;
    double TextHeight(std::string_view text, const Font& font, double width, int maxLines = 0) const;
    double TextWidth(std::string_view text, const Font& font) const;
    double Text(double x, double y, double width, std::string_view text, const Font& font,
                PangoAlignment align = PANGO_ALIGN_LEFT, int maxLines = 0);
    // shapes (drawn only in the drawing pass)
    void Fill(double x, double y, double w, double h, const Rgb& c, double radius = 0);
    void Stroke(double x, double y, double w, double h, const Rgb& c, double width, double radius = 0);
    void Line(double x0, double y0, double x1, double y1, const Rgb& c, double width);
    void SetColor(const Rgb& c) { cairo_set_source_rgb(cr_, c.r, c.g, c.b); }
    void RoundedRect(double x, double y, double w, double h, double r);
    void Mark(double cx, double cy, double radius);

    // page frame
    void BeginPage();
    void EndPage();
    void NewPage() {
        EndPage();
        BeginPage();
    }
    // Starts a new page when `height` does not fit below the cursor.
    void Need(double height) {
        if (y_ + height > kBodyBottom) NewPage();
    }
    void SectionTitle(const std::string& title, double followingHeight);

    // blocks
    void TitleBlock();
    void JobPanel();
    void SummaryTiles();
    void CamerasLine();
    void Strip();
    bool ObservationTable(const std::function<bool(double)>& progress);
    void ObservationHeader();
    double ObservationRowHeight(const ReportObservation& row) const;
    void ObservationRow(const ReportObservation& row, bool zebra);
    void Thumb(double x, double y, const ReportObservation& row);
    void UnreadableNotes();
    void RecordingTable();

    // Borrowed from WritePdfReport, which destroys the context only after the renderer is gone.
    cairo_t* cr_;
    const ReportData& data_;
    const PdfOptions& options_;
    ThumbnailQueue* const thumbnails_;
    const bool drawing_;
    // Zero in the counting pass.
    const int pageCount_;
    // Zero before the first BeginPage; EndPage uses this to do nothing before any page exists.
    int page_ = 0;
    double y_ = kBodyTop;
};

LayoutPtr Renderer::Layout(std::string_view text, const Font& font, double width, PangoAlignment align,
                           int maxLines) const {
    // Every call builds a fresh layout from the same arguments, so a height measured earlier
    // equals the height later drawn.
    LayoutPtr layout(pango_cairo_create_layout(cr_));
    PangoFontDescription* desc = pango_font_description_from_string(kFontFamily);
    // Absolute size in PANGO_SCALE units. On the PDF surface one device unit is one point.
    pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);
    // A width of 0 leaves wrapping off, so the layout is one line as long as its text, which
    // TextWidth relies on.
    if (width > 0) {
        pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    if (maxLines > 0) {
        // In pango a negative height means a number of lines per paragraph. With end ellipsizing,
        // text past maxLines is cut with an ellipsis on the last kept line.
        pango_layout_set_height(layout.get(), -maxLines);
        pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    }
    pango_layout_set_alignment(layout.get(), align);
    // Pango accepts only valid UTF-8, so every string goes through CleanText first.
    const std::string clean = CleanText(text);
    pango_layout_set_text(layout.get(), clean.data(), static_cast<int>(clean.size()));
    return layout;
}

double Renderer::TextHeight(std::string_view text, const Font& font, double width, int maxLines) const {
    int w = 0, h = 0;
    pango_layout_get_size(Layout(text, font, width, PANGO_ALIGN_LEFT, maxLines).get(), &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
}

double Renderer::TextWidth(std::string_view text, const Font& font) const {
    int w = 0, h = 0;
    pango_layout_get_size(Layout(text, font, 0).get(), &w, &h);
    return static_cast<double>(w) / PANGO_SCALE;
}

// Always measures, but only draws in the drawing pass. It returns the laid-out height so callers
// can move their cursor by it in both passes.
double Renderer::Text(double x, double y, double width, std::string_view text, const Font& font, PangoAlignment align,
                      int maxLines) {
    LayoutPtr layout = Layout(text, font, width, align, maxLines);
    int w = 0, h = 0;
    pango_layout_get_size(layout.get(), &w, &h);
    if (drawing_) {
        // The layout's top left sits at (x, y).
        cairo_move_to(cr_, x, y);
        SetColor(font.color);
        pango_cairo_show_layout(cr_, layout.get());
    }
    return static_cast<double>(h) / PANGO_SCALE;
}

// Only adds a path; the caller sets the colour and fills or strokes it. The radius is clamped to
// half the smaller side, so w 10, h 4, r 4 draws with r 2. The corners go clockwise from the top
// right.
void Renderer::RoundedRect(double x, double y, double w, double h, double r) {
    if (r <= 0) {
        cairo_rectangle(cr_, x, y, w, h);
        return;
    }
    r = std::min({r, w / 2, h / 2});
    // Starts a separate sub-path so the first arc is not joined by a line to the previous current
    // point.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr_, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr_, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void Renderer::Fill(double x, double y, double w, double h, const Rgb& c, double radius) {
    if (!drawing_) return;
    RoundedRect(x, y, w, h, radius);
    SetColor(c);
    cairo_fill(cr_);
}

void Renderer::Stroke(double x, double y, double w, double h, const Rgb& c, double width, double radius) {
    if (!drawing_) return;
    RoundedRect(x, y, w, h, radius);
    SetColor(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

void Renderer::Line(double x0, double y0, double x1, double y1, const Rgb& c, double width) {
    if (!drawing_) return;
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    SetColor(c);
    cairo_set_line_width(cr_, width);
    cairo_stroke(cr_);
}

// The maker's mark (Data/art/logo.svg): a lens ring with LED dots in a
// rounded hexagon, drawn as paths so it stays sharp at any zoom.
void Renderer::Mark(double cx, double cy, double radius) {
    if (!drawing_) return;
    // With radius 16, s is about 0.154, so the whole mark including its stroke fits the circle.
    const double s = radius / 104.0;  // the artwork's hexagon reaches 96 plus half its 16-unit stroke
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, s, s);
    // A hexagon with a point at the top and bottom and circumradius 96; 83 is about 96 × cos 30°.
    const double hex[6][2] = {{0, -96}, {83, -48}, {83, 48}, {0, 96}, {-83, 48}, {-83, -48}};
    cairo_move_to(cr_, hex[0][0], hex[0][1]);
    for (int i = 1; i < 6; ++i) cairo_line_to(cr_, hex[i][0], hex[i][1]);
    cairo_close_path(cr_);
    SetColor(kInk);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr_, 16);
    // The path is kept for the stroke, and the round joins soften the corners and widen the shape
    // by half the 16-unit stroke.
    cairo_fill_preserve(cr_);
    cairo_stroke(cr_);
    cairo_arc(cr_, 0, 0, 52, 0, 2 * M_PI);
    SetColor(kWhite);
    cairo_set_line_width(cr_, 14);
    cairo_stroke(cr_);
    cairo_arc(cr_, 0, 0, 30, 0, 2 * M_PI);
    SetColor(kAccent);
    cairo_fill(cr_);
    cairo_arc(cr_, -10, -10, 8, 0, 2 * M_PI);
    cairo_set_source_rgba(cr_, 1, 1, 1, 0.85);
    cairo_fill(cr_);
    SetColor(kWhite);
    for (int i = 0; i < 6; ++i) {
        // Six dots 60° apart on radius 72, the first straight up.
        const double a = -M_PI / 2 + i * M_PI / 3;
        cairo_arc(cr_, 72 * std::cos(a), 72 * std::sin(a), 5, 0, 2 * M_PI);
        cairo_fill(cr_);
    }
    cairo_restore(cr_);
}

void Renderer::BeginPage() {
    // Counting and cursor reset happen in both passes, so the counting pass breaks pages at the
    // same places.
    ++page_;
    y_ = kBodyTop;
    if (!drawing_) return;
    // Header: the mark and the program's name on the left, the session on the right.
    Mark(kMargin + 15, 28, 16);
    Text(kMargin + 38, 15, 0, AppName, Font{12.5, true, kInk});
    Text(kMargin + 38, 32, 0, "Inspection report", Font{8.5, false, kMuted});
    // The session name is right-aligned in the right half of the header and cut to one line.
    Text(kMargin + kContentWidth / 2, 15, kContentWidth / 2, data_.session, Font{10.5, true, kInk}, PANGO_ALIGN_RIGHT, 1);
    Text(kMargin + kContentWidth / 2, 32, kContentWidth / 2, data_.date.empty() ? std::string() : data_.date,
         Font{8.5, false, kMuted}, PANGO_ALIGN_RIGHT, 1);
    Fill(kMargin, kHeaderRule, kContentWidth, 2, kAccent);
}

void Renderer::EndPage() {
    // The counting pass never emits pages, because page_ alone gives the count.
    if (!drawing_ || page_ == 0) return;
    Line(kMargin, kFooterRule, kMargin + kContentWidth, kFooterRule, kRule, 0.6);
    char version[64];
    std::snprintf(version, sizeof version, AppVersionFormat, AppVersion, AppBuild);
    std::string left = std::string(AppName) + " " + version;
    if (!options_.madeAt.empty()) left += "  \xC2\xB7  made " + options_.madeAt;
    Text(kMargin, kFooterRule + 6, kContentWidth * 0.7, left, Font{7.5, false, kMuted}, PANGO_ALIGN_LEFT, 1);
    // Taking the larger value means the footer never reads "Page 5 of 4" if the drawing pass ends
    // up with more pages than the counting pass.
    const std::string pageText = "Page " + std::to_string(page_) + " of " + std::to_string(std::max(pageCount_, page_));
    Text(kMargin + kContentWidth * 0.7, kFooterRule + 6, kContentWidth * 0.3, pageText, Font{7.5, false, kMuted},
         PANGO_ALIGN_RIGHT, 1);
    // Emits the page; the next drawing goes onto a fresh page.
    cairo_show_page(cr_);
}

// Keeps the title together with `followingHeight` of the content under it, so a title never ends a
// page alone. The accent bar runs from 2 points below the title top and is 4 points shorter than
// the title.
void Renderer::SectionTitle(const std::string& title, double followingHeight) {
    const Font font{12, true, kInk};
    const double h = TextHeight(title, font, kContentWidth);
    Need(h + 8 + followingHeight);
    Fill(kMargin, y_ + 2, 3, h - 4, kAccent);
    Text(kMargin + 9, y_, kContentWidth - 9, title, font);
    y_ += h + 8;
}

// ---- page 1 ------------------------------------------------------------------------------

void Renderer::TitleBlock() {
    // The session name takes up to two lines at 20 points. Each Text result advances the cursor by
    // what was drawn.
    y_ += Text(kMargin, y_, kContentWidth, data_.session, Font{20, true, kInk}, PANGO_ALIGN_LEFT, 2) + 2;
    const std::string when = data_.date.empty() ? "date not known" : data_.date;
    y_ += Text(kMargin, y_, kContentWidth, "Inspection of " + when, Font{10, false, kMuted}) + 16;
}

void Renderer::JobPanel() {
    const double pad = 12;
    const double gap = 18;
    const double inner = kContentWidth - 2 * pad;
    const Font label{7, true, kMuted};
    const Font value{10, false, kInk};
    const Font none{10, false, kMuted};

    // Without job details one panel explains why. If the job note was unreadable its error is
    // quoted in the warning colour.
    if (!data_.hasJob) {
        const bool unreadable = !data_.jobError.empty();
        const std::string text = unreadable ? "The job details could not be read (" + data_.jobError +
                                                  "); the note is listed below with the other unreadable notes."
                                            : "No job details were recorded for this session.";
        const Font font{9.5, false, unreadable ? kWarn : kMuted};
        const double h = TextHeight(text, font, inner) + 2 * pad;
        Need(h);
        Fill(kMargin, y_, kContentWidth, h, kPanel, 4);
        Text(kMargin + pad, y_ + pad, inner, text, font);
        y_ += h + 14;
        return;
    }
    const JobDetails& j = data_.job;
    struct Item {
        const char* label;
        std::string value;
    };
    // Eight entries laid out as four rows of two columns, at index r * 2 + c.
    const Item pairs[] = {{"LOCATION", j.location},      {"PIPE OR ASSET", j.asset},
                          {"START NODE", j.startNode},   {"FINISH NODE", j.finishNode},
                          {"DIRECTION", FlowDirectionText(j.direction)}, {"MATERIAL", j.material},
                          {"DIAMETER", j.diameter},      {"OPERATOR", j.operatorName}};
    // inner is 511.28 − 24 = 487.28, so each column is (487.28 − 18) / 2, about 234.64 points.
    const double column = (inner - gap) / 2;
    // Heights first (the panel is drawn behind the text).
    double rows[4] = {};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 2; ++c) {
            const Item& it = pairs[r * 2 + c];
            const double h = TextHeight(it.label, label, column) + 2 +
                             TextHeight(it.value.empty() ? kDash : it.value, value, column, 3);
            rows[r] = std::max(rows[r], h);
        }
    }
    const double remarksHeight = TextHeight("REMARKS", label, inner) + 2 +
                                 TextHeight(j.remarks.empty() ? kDash : j.remarks, value, inner, 8);
    double extraHeight = 0;
    for (const NoteField& f : j.extra)
        extraHeight += TextHeight(f.first, label, inner) + 2 + TextHeight(f.second, value, inner, 3) + 8;
    // Two pads, the four rows each followed by an 8-point gap, the remarks (up to 8 lines), and
    // each extra field with its 8-point gap. The drawing loop below uses the same pieces.
    const double h = pad + rows[0] + rows[1] + rows[2] + rows[3] + 4 * 8 + remarksHeight + extraHeight + pad;
    Need(h);
    Fill(kMargin, y_, kContentWidth, h, kPanel, 4);
    double y = y_ + pad;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 2; ++c) {
            const Item& it = pairs[r * 2 + c];
            const double x = kMargin + pad + c * (column + gap);
            const double lh = Text(x, y, column, it.label, label) + 2;
            // A value that was not given is shown as a muted dash.
            Text(x, y + lh, column, it.value.empty() ? kDash : it.value, it.value.empty() ? none : value,
                 PANGO_ALIGN_LEFT, 3);
        }
        y += rows[r] + 8;
    }
    const double lh = Text(kMargin + pad, y, inner, "REMARKS", label) + 2;
    y += lh + Text(kMargin + pad, y + lh, inner, j.remarks.empty() ? kDash : j.remarks, j.remarks.empty() ? none : value,
                   PANGO_ALIGN_LEFT, 8);
    for (const NoteField& f : j.extra) {
        y += 8;
        const double fh = Text(kMargin + pad, y, inner, f.first, label) + 2;
        y += fh + Text(kMargin + pad, y + fh, inner, f.second, value, PANGO_ALIGN_LEFT, 3);
    }
    // Advances by the measured panel height plus 14, not by the drawn y, so both passes move by
    // the same amount.
    y_ += h + 14;
}

// Four tiles with 10-point gaps, each (511.28 − 30) / 4, about 120.3 points wide and 50 tall.
void Renderer::SummaryTiles() {
    const double gap = 10;
    const double w = (kContentWidth - 3 * gap) / 4;
    const double h = 50;
    Need(h);
    const std::string length = data_.length.known ? FormatLength(data_.length.Length_m(), data_.unit) : "not known";
    const std::pair<const char*, std::string> tiles[] = {
        {"LENGTH INSPECTED", length},
        {"OBSERVATIONS", std::to_string(data_.observations.size())},
        {"RECORDINGS", std::to_string(data_.recordings.size())},
        {"STILLS", std::to_string(data_.stillCount)}};
    for (int i = 0; i < 4; ++i) {
        const double x = kMargin + i * (w + gap);
        // The outline is inset by half its 0.8 line width so the stroke stays inside the tile.
        Stroke(x + 0.4, y_ + 0.4, w - 0.8, h - 0.8, kRule, 0.8, 4);
        Text(x + 10, y_ + 9, w - 20, tiles[i].first, Font{7, true, kMuted});
        // Only the length tile uses the accent colour; values are cut to one line.
        Text(x + 10, y_ + 21, w - 20, tiles[i].second, Font{15, true, i == 0 ? kAccent : kInk}, PANGO_ALIGN_LEFT, 1);
    }
    y_ += h + 12;
}

// One entry per camera, separated by a semicolon, with the id in hex and the channels it recorded
// on. The text is "none recorded" when the list is empty.
void Renderer::CamerasLine() {
    std::string text;
    for (const ReportCamera& c : data_.cameras) {
        char id[32];
        std::snprintf(id, sizeof id, "Camera Id %X", c.id);
        if (!text.empty()) text += ";   ";
        text += id;
        text += " \xE2\x80\x94 ";
        if (c.channel[0]) text += "PRIMARY";
        if (c.channel[0] && c.channel[1]) text += ", ";
        if (c.channel[1]) text += "SATELLITE";
    }
    if (text.empty()) text = "none recorded";
    const Font label{7, true, kMuted};
    // The label is measured at width 60 and drawn at full width; it is one short word, so the two
    // heights match.
    const double h = TextHeight("CAMERAS", label, 60) + 2 + TextHeight(text, Font{9.5, false, kInk}, kContentWidth);
    Need(h);
    const double lh = Text(kMargin, y_, kContentWidth, "CAMERAS", label) + 2;
    Text(kMargin, y_ + lh, kContentWidth, text, Font{9.5, false, kInk});
    y_ += h + 18;
}

// ---- the strip along the pipe ------------------------------------------------------------

double NiceStep(double range) {
    const double raw = range / 8;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw) return m * p;
    return 10 * p;
}

void Renderer::Strip() {
    const int levels = 4;
    const double levelStep = 15;
    const double barH = 10;
    // 8 + 4 × 15 + 6 + 10 + 46 = 130 points for the bubbles, the bar, the ticks, the node names
    // and the flow line.
    const double height = 8 + levels * levelStep + 6 + barH + 46;
    SectionTitle("Along the pipe", data_.length.known ? height : 30);
    if (!data_.length.known) {
        y_ += Text(kMargin, y_, kContentWidth, "No observation has a distance, so the pipe cannot be drawn to scale.",
                   Font{9.5, false, kMuted}) + 16;
        return;
    }
    // Distances are stored in metres; one foot is 0.3048 m.
    const double perMetre = data_.unit == LengthUnit::Feet ? 1 / 0.3048 : 1.0;
    const double from = data_.length.from_m * perMetre;
    double to = data_.length.to_m * perMetre;
    // When every distance is the same, the span is widened to 1 unit so X never divides by zero
    // and NiceStep gets a positive range.
    if (to - from < 0.01) to = from + 1;
    // 34 points of room at each end for the node dots, the tick labels and the node names.
    const double x0 = kMargin + 34;
    const double x1 = kMargin + kContentWidth - 34;
    // Maps a distance in the display unit linearly, from `from` at x0 to `to` at x1.
    auto X = [&](double v) { return x0 + (v - from) / (to - from) * (x1 - x0); };
    // The bar sits under the four bubble levels.
    const double barY = y_ + 8 + levels * levelStep + 6;

    // The pipe, with a node at each end.
    Fill(x0, barY, x1 - x0, barH, kPanel, barH / 2);
    Stroke(x0, barY, x1 - x0, barH, kGrey, 0.8, barH / 2);
    // These raw cairo calls do not go through Fill's check, so the counting pass has to skip them
    // here.
    for (double x : {x0, x1}) {
        if (!drawing_) break;
        cairo_arc(cr_, x, barY + barH / 2, 7, 0, 2 * M_PI);
        SetColor(kInk);
        cairo_fill(cr_);
    }
    // Scale.
    const double step = NiceStep(to - from);
    // A step of 5 shows no decimals, 0.2 shows one, and 0.05 shows two.
    const int decimals = step >= 1 ? 0 : step >= 0.1 ? 1 : 2;
    const Font tickFont{6.5, false, kMuted};
    // Starts at the first multiple of the step at or after `from`. For from 3, to 37 and step 5,
    // ticks fall at 5, 10 … 35. The tiny tolerance keeps a tick at `to` despite rounding from
    // repeated additions.
    for (double v = std::ceil(from / step) * step; v <= to + step * 1e-6; v += step) {
        const double x = X(v);
        Line(x, barY + barH, x, barY + barH + 4, kMuted, 0.5);
        char label[48];
        // A tick within rounding of zero prints as 0, so a residue such as −1e-15 never shows as
        // "-0".
        std::snprintf(label, sizeof label, "%.*f %s", decimals, std::fabs(v) < step * 1e-6 ? 0.0 : v,
                      LengthUnitSymbol(data_.unit));
        // Each label is centred in a 60-point box around its tick.
        Text(x - 30, barY + barH + 5, 60, label, tickFont, PANGO_ALIGN_CENTER, 1);
    }
    // Nodes and the flow.
    const JobDetails& j = data_.job;
    const Font nodeFont{8, true, kInk};
    Text(x0 - 34, barY + barH + 18, 110, j.startNode.empty() ? "Start" : j.startNode, nodeFont, PANGO_ALIGN_LEFT, 1);
    Text(x1 - 76, barY + barH + 18, 110, j.finishNode.empty() ? "Finish" : j.finishNode, nodeFont, PANGO_ALIGN_RIGHT, 1);
    if (j.direction != FlowDirection::Unknown) {
        const std::string flow = j.direction == FlowDirection::WithFlow ? "Flow \xE2\x86\x92  (surveyed with the flow)"
                                                                        : "\xE2\x86\x90 Flow  (surveyed against the flow)";
        Text(kMargin, barY + barH + 30, kContentWidth, flow, Font{7.5, false, kMuted}, PANGO_ALIGN_CENTER, 1);
    }

    // Marks: numbered bubbles on up to four levels, or plain ticks when there are many.
    std::vector<const ReportObservation*> marks;
    // Only observations with a distance get a mark, in table order.
    for (const ReportObservation& o : data_.observations)
        if (o.hasDistance) marks.push_back(&o);
    if (marks.size() > kMaxNumberedMarks) {
        // Too many to number: how many lie along each stretch of the pipe.
        const int bins = kStripBins;
        std::vector<int> counts(bins, 0);
        for (const ReportObservation* o : marks) {
            // `at` runs from 0 at `from` to 1 at `to`. The clamp puts at = 1 into bin 59 instead
            // of past the end.
            const double at = (o->distance_m * perMetre - from) / (to - from);
            counts[static_cast<size_t>(std::clamp(static_cast<int>(at * bins), 0, bins - 1))]++;
        }
        // More than 60 marks guarantees at least one non-zero bin, so `most` is at least 1.
        const int most = *std::max_element(counts.begin(), counts.end());
        // The bars grow up from barY − 3 toward barY − 52, and the fullest bin reaches that top.
        const double top = barY - 6 - levels * levelStep + 14;
        const double binWidth = (x1 - x0) / bins;
        for (int b = 0; b < bins; ++b) {
            if (counts[static_cast<size_t>(b)] == 0) continue;
            const double h = (barY - 3 - top) * counts[static_cast<size_t>(b)] / most;
            Fill(x0 + b * binWidth + 0.6, barY - 3 - h, binWidth - 1.2, h, kAccent);
        }
        char caption[160];
        std::snprintf(caption, sizeof caption,
                      "Observations per %.2f %s of pipe (at most %d); the table below gives each one.",
                      (to - from) / bins, LengthUnitSymbol(data_.unit), most);
        Text(kMargin, top - 14, kContentWidth, caption, Font{7.5, false, kMuted}, PANGO_ALIGN_CENTER, 1);
    } else {
        // The right edge of the last bubble on each level, starting far to the left so that any
        // first bubble fits.
        double right[levels];
        std::fill(std::begin(right), std::end(right), -1e9);
        const Font bubbleFont{6.5, true, kWhite};
        for (const ReportObservation* o : marks) {
            const double x = X(o->distance_m * perMetre);
            const std::string number = std::to_string(o->number);
            // At least 13 points wide, so a short number sits in a circle 13 points tall and
            // longer numbers stretch it.
            const double w = std::max(13.0, TextWidth(number, bubbleFont) + 7);
            int level = -1;
            // The first level, counted up from the bar, where this bubble clears the previous
            // bubble by 1.5 points.
            for (int l = 0; l < levels && level < 0; ++l)
                if (x - w / 2 >= right[l] + 1.5) level = l;
            // When no level is free, the level whose last bubble ends furthest left is used, and
            // the bubbles there overlap.
            if (level < 0) level = static_cast<int>(std::min_element(std::begin(right), std::end(right)) - std::begin(right));
            right[level] = x + w / 2;
            // Centre of the bubble; level 0 is just above the bar and each level is 15 points
            // higher.
            const double cy = barY - 6 - level * levelStep - 6.5;
            Line(x, barY, x, cy + 6.5, kAccent, 0.7);
            Fill(x - w / 2, cy - 6.5, w, 13, kAccent, 6.5);
            const double th = TextHeight(number, bubbleFont, 0);
            Text(x - w / 2, cy - th / 2, w, number, bubbleFont, PANGO_ALIGN_CENTER, 1);
        }
    }
    // The cursor moves below the bar plus the 46 points of ticks, node names and flow line, plus
    // 10.
    y_ = barY + barH + 46 + 10;
}

// ---- tables --------------------------------------------------------------------------------

// Observations: No | Distance | Code | Observation | Clock | Extent | Still
constexpr double kObsColumns[] = {26, 58, 44, 183, 46, 50, kContentWidth - 26 - 58 - 44 - 183 - 46 - 50};
constexpr const char* kObsHeadings[] = {"No.", "Distance", "Code", "Observation", "Clock", "Extent", "Still"};
constexpr double kHeaderRowHeight = 18;

// The left edge of a column is the margin plus the widths of the columns before it.
double ColumnX(const double* widths, int column) {
    double x = kMargin;
    for (int i = 0; i < column; ++i) x += widths[i];
    return x;
}

void Renderer::ObservationHeader() {
    Fill(kMargin, y_, kContentWidth, kHeaderRowHeight, kSlate, 0);
    for (int c = 0; c < 7; ++c)
        Text(ColumnX(kObsColumns, c) + kCellPad, y_ + 4.5, kObsColumns[c] - 2 * kCellPad, kObsHeadings[c],
             Font{7.5, true, kWhite}, PANGO_ALIGN_LEFT, 1);
    y_ += kHeaderRowHeight;
}

// Values of 0 or less count as not given. From 3 to 9 reads "3 to 9"; 3 and 3 reads "3".
std::string ClockText(const Observation& o) {
    if (o.clockFrom > 0 && o.clockTo > 0 && o.clockTo != o.clockFrom)
        return std::to_string(o.clockFrom) + " to " + std::to_string(o.clockTo);
    if (o.clockFrom > 0) return std::to_string(o.clockFrom);
    if (o.clockTo > 0) return std::to_string(o.clockTo);
    return std::string();
}

// Uses the observation's own camera text when it has one, otherwise the channel name of the
// entry's slot, followed by the session time.
std::string MetaLine(const ReportObservation& row) {
    const std::string camera = row.observation.camera.empty() ? ChannelName(row.entry.cameraSlot) : row.observation.camera;
    return camera + "  \xC2\xB7  " + SessionTimeText(row.entry.time);
}

std::string SecondAxisText(const ReportObservation& row, LengthUnit unit) {
    const NoteDistance& d = row.observation.distance;
    if (d.axisCount < 2) return std::string();
    NoteDistance second = d;
    second.value[0] = d.value[1];
    double metres = 0;
    return DistanceInMetres(second, &metres) ? "2nd axis " + FormatLength(metres, unit) : std::string();
}

// Must measure exactly what ObservationRow draws, with the same fonts, widths and line limits. The
// table breaks pages on this height, and the counting pass depends on it too. The row is the
// tallest cell plus padding, and never less than 72 + 10 = 82 points because of the thumbnail.
double Renderer::ObservationRowHeight(const ReportObservation& row) const {
    const Observation& o = row.observation;
    const double w = kObsColumns[3] - 2 * kCellPad;
    double text = TextHeight(o.description.empty() ? kDash : o.description, Font{9, true, kInk}, w, 3);
    if (!o.remark.empty()) text += 2 + TextHeight(o.remark, Font{8.5, false, kGrey}, w, kMaxRemarkLines);
    text += 3 + TextHeight(MetaLine(row), Font{7, false, kMuted}, w, 2);
    // The distance is drawn on one line, so one line of text gives its height.
    double distance = TextHeight("0", Font{9, true, kInk}, kObsColumns[1] - 2 * kCellPad);
    const std::string second = SecondAxisText(row, data_.unit);
    if (!second.empty()) distance += 2 + TextHeight(second, Font{7, false, kMuted}, kObsColumns[1] - 2 * kCellPad, 2);
    const double code = TextHeight(o.code, Font{9, true, kInk}, kObsColumns[2] - 2 * kCellPad, 3);
    const double extent = TextHeight(o.extent, Font{9, false, kInk}, kObsColumns[5] - 2 * kCellPad, 4);
    return 2 * kCellPad + std::max({kThumbHeight, text, distance, code, extent});
}

void Renderer::ObservationRow(const ReportObservation& row, bool zebra) {
    const Observation& o = row.observation;
    const double h = ObservationRowHeight(row);
    // The zebra fill goes in first so the text lies on top of it.
    if (zebra) Fill(kMargin, y_, kContentWidth, h, kZebra);
    Line(kMargin, y_ + h, kMargin + kContentWidth, y_ + h, kRule, 0.5);
    const double y = y_ + kCellPad;
    auto cell = [&](int c) { return ColumnX(kObsColumns, c) + kCellPad; };
    auto width = [&](int c) { return kObsColumns[c] - 2 * kCellPad; };
    const Font strong{9, true, kInk};
    const Font plain{9, false, kInk};
    const Font muted{9, false, kMuted};

    Text(cell(0), y, width(0), std::to_string(row.number), Font{9, true, kAccent});
    if (row.hasDistance) {
        const double dh = Text(cell(1), y, width(1), FormatLength(row.distance_m, data_.unit), strong, PANGO_ALIGN_LEFT, 1);
        const std::string second = SecondAxisText(row, data_.unit);
        if (!second.empty()) Text(cell(1), y + dh + 2, width(1), second, Font{7, false, kMuted}, PANGO_ALIGN_LEFT, 2);
    } else {
        Text(cell(1), y, width(1), kDash, muted);
    }
    Text(cell(2), y, width(2), o.code.empty() ? kDash : o.code, o.code.empty() ? muted : strong, PANGO_ALIGN_LEFT, 3);
    double ty = y + Text(cell(3), y, width(3), o.description.empty() ? kDash : o.description,
                         o.description.empty() ? muted : strong, PANGO_ALIGN_LEFT, 3);
    // Starts 2 points below the description, matching the 2 added in ObservationRowHeight.
    if (!o.remark.empty()) ty += 2 + Text(cell(3), ty + 2, width(3), o.remark, Font{8.5, false, kGrey}, PANGO_ALIGN_LEFT,
                                          kMaxRemarkLines);
    Text(cell(3), ty + 3, width(3), MetaLine(row), Font{7, false, kMuted}, PANGO_ALIGN_LEFT, 2);
    const std::string clock = ClockText(o);
    Text(cell(4), y, width(4), clock.empty() ? kDash : clock, clock.empty() ? muted : plain);
    Text(cell(5), y, width(5), o.extent.empty() ? kDash : o.extent, o.extent.empty() ? muted : plain, PANGO_ALIGN_LEFT, 4);
    // The thumbnail is centred across the width of the last column.
    Thumb(ColumnX(kObsColumns, 6) + (kObsColumns[6] - kThumbWidth) / 2, y, row);
    y_ += h;
}

// Destroy callback for the JPEG bytes handed to cairo in Thumb.
void FreeBytes(void* data) { delete static_cast<std::vector<uint8_t>*>(data); }

// Takes the thumbnail at index number − 1. Row numbers must therefore be 1-based positions in
// data_.observations, which is the order WritePdfReport builds the stills in.
void Renderer::Thumb(double x, double y, const ReportObservation& row) {
    if (!drawing_) return;
    const std::string& still = row.observation.still;
    std::string why = "No still";
    Thumbnail t;
    std::string error;
    if (thumbnails_->Take(static_cast<size_t>(row.number - 1), &t, &error)) {
        // Cairo's stride can be larger than width × 4, so the pixels are copied row by row.
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, t.width, t.height);
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
            // Cairo requires a flush before writing its pixels directly and mark_dirty after.
            cairo_surface_flush(image);
            uint8_t* pixels = cairo_image_surface_get_data(image);
            const int stride = cairo_image_surface_get_stride(image);
            for (int r = 0; r < t.height; ++r)
                std::copy_n(t.pixels.data() + static_cast<size_t>(r) * t.width * 4, t.width * 4, pixels + r * stride);
            cairo_surface_mark_dirty(image);
            // The PDF carries the small JPEG itself, not the pixels.
            auto* jpeg = new std::vector<uint8_t>(std::move(t.jpeg));
            if (cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, jpeg->data(), jpeg->size(), FreeBytes, jpeg) !=
                CAIRO_STATUS_SUCCESS)
                delete jpeg;
            // Fits the box while keeping the aspect ratio: a 192 × 144 image gives min(0.5, 0.5) =
            // 0.5, drawn at 96 × 72.
            const double scale = std::min(kThumbWidth / t.width, kThumbHeight / t.height);
            const double w = t.width * scale;
            const double h = t.height * scale;
            const double ix = x + (kThumbWidth - w) / 2;
            const double iy = y + (kThumbHeight - h) / 2;
            cairo_save(cr_);
            cairo_translate(cr_, ix, iy);
            cairo_scale(cr_, scale, scale);
            cairo_set_source_surface(cr_, image, 0, 0);
            cairo_paint(cr_);
            cairo_restore(cr_);
            Stroke(ix, iy, w, h, kRule, 0.5);
            cairo_surface_destroy(image);
            return;
        }
        cairo_surface_destroy(image);
        // The surface could not be made, so the placeholder below reports the still as unreadable.
        error = "could not be drawn";
    }
    // A row with no still gets a muted "No still" and no log entry. Only the queue's "missing"
    // error gives "Still missing"; any other error gives "Still unreadable".
    if (!still.empty()) {
        why = error == "missing" ? "Still missing" : "Still unreadable";
        LOGF(LOG_WARN, LOG_SRC_SESSION, "WritePdfReport | still %s of %s: %s", still.c_str(), row.fileName.c_str(),
             error.c_str());
    }
    Fill(x, y, kThumbWidth, kThumbHeight, kPanel, 3);
    const Font font{7.5, false, still.empty() ? kMuted : kWarn};
    const double th = TextHeight(why, font, kThumbWidth);
    Text(x, y + (kThumbHeight - th) / 2, kThumbWidth, why, font, PANGO_ALIGN_CENTER, 1);
}

// Progress is reported only in the drawing pass, as rows done over rows total, so 3 of 12 gives
// 0.25. A false return from the callback stops the table and the report.
bool Renderer::ObservationTable(const std::function<bool(double)>& progress) {
    const std::string title = "Observations (" + std::to_string(data_.observations.size()) + ")";
    if (data_.observations.empty()) {
        SectionTitle(title, 20);
        y_ += Text(kMargin, y_, kContentWidth, "No observations were recorded.", Font{9.5, false, kMuted}) + 18;
        return true;
    }
    // The title keeps the header and the first row with it.
    SectionTitle(title, kHeaderRowHeight + ObservationRowHeight(data_.observations.front()));
    ObservationHeader();
    size_t done = 0;
    for (const ReportObservation& row : data_.observations) {
        const double h = ObservationRowHeight(row);
        // Each page the table runs onto starts with the header again.
        if (y_ + h > kBodyBottom) {
            NewPage();
            ObservationHeader();
        }
        // The second, fourth and later even-numbered rows are shaded.
        ObservationRow(row, done % 2 == 1);
        ++done;
        if (drawing_ && progress && !progress(static_cast<double>(done) / static_cast<double>(data_.observations.size())))
            return false;
    }
    y_ += 18;
    return true;
}

// The title is made with the first entry, so it reserves the intro and that entry (h + 24). With
// no unreadable notes nothing is written at all.
void Renderer::UnreadableNotes() {
    if (data_.unreadable.empty()) return;
    const Font name{8.5, true, kInk};
    const Font reason{8.5, false, kWarn};
    const double w = kContentWidth - 12;
    bool first = true;
    for (const UnreadableNote& n : data_.unreadable) {
        const double h = TextHeight(n.fileName, name, w) + 1 + TextHeight(n.error, reason, w, 3) + 8;
        if (first) {
            SectionTitle("Notes that could not be read (" + std::to_string(data_.unreadable.size()) + ")", h + 24);
            y_ += Text(kMargin, y_, kContentWidth,
                       "These note files are in the storage folder but are not notes the program can read; "
                       "they are left as they are.",
                       Font{8.5, false, kMuted}) + 8;
            first = false;
        }
        Need(h);
        // The bar stops 6 points short, leaving the gap between entries clear.
        Fill(kMargin, y_, 2.5, h - 6, kWarn);
        const double nh = Text(kMargin + 12, y_, w, n.fileName, name) + 1;
        Text(kMargin + 12, y_ + nh, w, n.error, reason, PANGO_ALIGN_LEFT, 3);
        y_ += h;
    }
    y_ += 12;
}

// Recordings: No | Camera | In the session | Started | Duration | File
constexpr double kRecColumns[] = {26, 104, 74, 96, 62, kContentWidth - 26 - 104 - 74 - 96 - 62};
constexpr const char* kRecHeadings[] = {"No.", "Camera", "In the session", "Started", "Duration", "File"};

// Negative means not known. The value is rounded to the nearest second: 3725.4 gives "1h 02m 05s",
// 75 gives "1m 15s", and 0.4 gives "0s".
std::string DurationText(double seconds) {
    if (seconds < 0) return "not known";
    const int64_t total = static_cast<int64_t>(seconds + 0.5);
    char buffer[48];
    if (total >= 3600)
        std::snprintf(buffer, sizeof buffer, "%" PRId64 "h %02dm %02ds", total / 3600, static_cast<int>(total / 60 % 60),
                      static_cast<int>(total % 60));
    else if (total >= 60)
        std::snprintf(buffer, sizeof buffer, "%dm %02ds", static_cast<int>(total / 60), static_cast<int>(total % 60));
    else
        std::snprintf(buffer, sizeof buffer, "%ds", static_cast<int>(total));
    return buffer;
}

void Renderer::RecordingTable() {
    const std::string title = "Recordings (" + std::to_string(data_.recordings.size()) + ")";
    if (data_.recordings.empty()) {
        SectionTitle(title, 20);
        y_ += Text(kMargin, y_, kContentWidth, "No recordings were made in this session.", Font{9.5, false, kMuted}) + 18;
        return;
    }
    const Font plain{8.5, false, kInk};
    const Font small{7.5, false, kGrey};
    auto header = [&] {
        Fill(kMargin, y_, kContentWidth, kHeaderRowHeight, kSlate, 0);
        for (int c = 0; c < 6; ++c)
            Text(ColumnX(kRecColumns, c) + kCellPad, y_ + 4.5, kRecColumns[c] - 2 * kCellPad, kRecHeadings[c],
                 Font{7.5, true, kWhite}, PANGO_ALIGN_LEFT, 1);
        y_ += kHeaderRowHeight;
    };
    int number = 0;
    // Each row's height is measured first from its six cells, up to three lines each. The first
    // row places the title and header together with that row; later rows break the page and repeat
    // the header.
    for (const ReportRecording& r : data_.recordings) {
        ++number;
        char id[32];
        std::snprintf(id, sizeof id, "%s, Id %X", ChannelName(r.entry.cameraSlot), r.entry.cameraId);
        // Stays "not known" unless the recording's start time is known.
        char started[48] = "not known";
        if (r.startKnown)
            std::snprintf(started, sizeof started, "%04d-%02d-%02d %02d:%02d:%02d", r.start.year, r.start.month,
                          r.start.day, r.start.hour, r.start.minute, r.start.second);
        const std::string cells[] = {std::to_string(number), id, SessionTimeText(r.entry.time), started,
                                     DurationText(r.duration_s), r.fileName};
        double h = 0;
        for (int c = 0; c < 6; ++c)
            h = std::max(h, TextHeight(cells[c], c == 5 ? small : plain, kRecColumns[c] - 2 * kCellPad, 3));
        h += 2 * kCellPad;
        if (number == 1) {
            SectionTitle(title, kHeaderRowHeight + h);
            header();
        } else if (y_ + h > kBodyBottom) {
            NewPage();
            header();
        }
        // Even-numbered rows are shaded, as in the observation table.
        if (number % 2 == 0) Fill(kMargin, y_, kContentWidth, h, kZebra);
        Line(kMargin, y_ + h, kMargin + kContentWidth, y_ + h, kRule, 0.5);
        for (int c = 0; c < 6; ++c)
            Text(ColumnX(kRecColumns, c) + kCellPad, y_ + kCellPad, kRecColumns[c] - 2 * kCellPad, cells[c],
                 c == 5 ? small : plain, PANGO_ALIGN_LEFT, 3);
        y_ += h;
    }
    y_ += 18;
}

// ---- the whole report ------------------------------------------------------------------------

bool Renderer::Run(const std::function<bool(double)>& progress, std::string* error) {
    (void)error;
    // The blocks run in page order, and each one reserves its own space with Need or SectionTitle.
    // Both passes run this same sequence.
    BeginPage();
    TitleBlock();
    JobPanel();
    SummaryTiles();
    CamerasLine();
    Strip();
    if (!ObservationTable(progress)) return false;
    UnreadableNotes();
    RecordingTable();
    EndPage();
    return true;
}

// Stream callback for the drawing pass. A short write reports a write error, which cairo keeps in
// the surface status that WritePdfReport reads after finishing.
cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
    return std::fwrite(data, 1, length, static_cast<std::FILE*>(closure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                     : CAIRO_STATUS_WRITE_ERROR;
}

// The counting pass's PDF output is thrown away.
cairo_status_t Discard(void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }

// Warns once when the fonts the report asks for are not there.
void CheckFont(cairo_t* cr) {
    // Runs once per process. It asks pango which font the family list resolves to and warns unless
    // that font is Roboto.
    static std::once_flag once;
    std::call_once(once, [cr] {
        LayoutPtr layout(pango_cairo_create_layout(cr));
        PangoFontDescription* desc = pango_font_description_from_string(kFontFamily);
        PangoFont* font = pango_context_load_font(pango_layout_get_context(layout.get()), desc);
        pango_font_description_free(desc);
        // If no font loads there is nothing to compare, so there is no warning.
        if (!font) return;
        PangoFontDescription* got = pango_font_describe(font);
        const char* family = pango_font_description_get_family(got);
        if (family == nullptr || std::string_view(family) != "Roboto")
            LOGF(LOG_WARN, LOG_SRC_SESSION, "WritePdfReport | the Roboto font was not found; using %s",
                 family ? family : "a fallback font");
        pango_font_description_free(got);
        g_object_unref(font);
    });
}

}  // namespace

// Runs once per process, so a later call with another folder does nothing. Each font file is added
// to fontconfig's current configuration only if it exists; a missing file is skipped without a
// message.
void RegisterReportFonts(const Path& resourceFolder) {
    static std::once_flag once;
    std::call_once(once, [&] {
        for (const char* file : {"Roboto-Regular.ttf", "Roboto-Bold.ttf"}) {
            const Path path = Join(resourceFolder, file);
            if (platform::GetFileInfo(path, nullptr) &&
                !FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.CStr())))
                LOGF(LOG_WARN, LOG_SRC_SESSION, "RegisterReportFonts | could not add %s", path.CStr());
        }
    });
}

PdfResult WritePdfReport(const ReportData& data, const PdfOptions& options, std::FILE* out,
                         const std::function<bool(double)>& progress, int* pageCount, std::string* error) {
    // Pass 1: count the pages, on a surface of the same kind so that text
    // measures the same.
    int pages = 0;
    {
        // A PDF surface with the same page size as the real output, so text measures the same way.
        cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Discard, nullptr, kPageWidth, kPageHeight);
        cairo_t* cr = cairo_create(surface);
        CheckFont(cr);
        Renderer counter(cr, data, options, nullptr, 0);
        // No thumbnail queue and no progress callback, so nothing is drawn and no still is
        // decoded.
        counter.Run(nullptr, error);
        pages = counter.Pages();
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }

    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(WriteToFile, out, kPageWidth, kPageHeight);
    // The output is limited to PDF 1.5 features.
    cairo_pdf_surface_restrict_to_version(surface, CAIRO_PDF_VERSION_1_5);
    const std::string title = "Inspection report: " + data.session;
    char creator[96];
    std::snprintf(creator, sizeof creator, "%s %s (%d)", AppName, AppVersion, AppBuild);
    // Metadata strings go through CleanText like the page text.
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, CleanText(title).c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, creator);
    if (data.hasJob && !data.job.operatorName.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, CleanText(data.job.operatorName).c_str());
    cairo_t* cr = cairo_create(surface);
    bool finished = false;
    int drawnPages = 0;
    {
        // One path per observation, empty when there is no still, so index i matches row number i
        // + 1 in Thumb.
        std::vector<Path> stills;
        for (const ReportObservation& o : data.observations)
            stills.push_back(o.observation.still.empty() ? Path() : Join(data.storage, o.observation.still));
        // Decodes stills on worker threads, up to kThumbnailsAhead ahead of the row being drawn.
        ThumbnailQueue thumbnails(std::move(stills), kThumbnailWidth_px, kThumbnailHeight_px,
                                  ThumbnailQueue::WorkersForThisMachine(), kThumbnailsAhead);
        Renderer renderer(cr, data, options, &thumbnails, pages);
        finished = renderer.Run(progress, error);
        drawnPages = renderer.Pages();
    }
    // Finishing the surface sends the rest of the file through WriteToFile, so the status read
    // next includes any write error.
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // The count of pages drawn is reported even when the report was cancelled or failed.
    if (pageCount) *pageCount = drawnPages;
    // A cancel is reported ahead of any cairo error and leaves `error` untouched.
    if (!finished) return PdfResult::Cancelled;
    if (status != CAIRO_STATUS_SUCCESS) {
        *error = std::string("the PDF could not be made: ") + cairo_status_to_string(status);
        return PdfResult::Failed;
    }
    return PdfResult::Ok;
}

}  // namespace report
