/*
 * Draws two recordings and their difference as three stacked SVG panels, built up in one string.
 * PlotComparison takes the first channel of each, subtracts them frame by frame, picks the scales
 * and calls DrawPanel for each panel with the same frame count and duration, which keeps the time
 * axes aligned. DrawPanel writes the frame, grid and ticks first and the waveform last, because
 * later SVG elements cover earlier ones. Long recordings are reduced to a lowest and highest value
 * for each pixel column, so the waveform's size in the text is bounded.
 */
#include "cli/output/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace orucnv::output {
namespace {

constexpr int kWidth = 1000;
constexpr int kLeft = 80;
constexpr int kRight = 20;
constexpr int kTop = 50;
constexpr int kPanelHeight = 180;
constexpr int kGap = 60;
constexpr int kPlotWidth = kWidth - kLeft - kRight;

std::string Fixed(double v, int decimals) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Makes text fit for XML content and quoted attributes. Control characters other than tab are
// dropped, line breaks included, while bytes from 0x80 up pass through, so UTF-8 text stays whole.
std::string Escape(const std::string &text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
                    out += c;
                }
        }
    }
    return out;
}

// One channel of interleaved frames.
std::vector<double> Channel0(const reader::PcmAudio &a) {
    std::vector<double> v;
    const std::size_t frames = a.Frames();
    v.reserve(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Samples are interleaved, so stepping by the channel count lands on the first sample of
        // each frame.
        v.push_back(a.samples[i * a.channels]);
    }
    return v;
}

// A step of 1, 2 or 5 times a power of ten giving at most ten ticks over `span`.
double NiceStep(double span) {
    // The logarithm below needs a positive number.
    if (span <= 0) {
        return 1;
    }
    // A span of 3.7 gives raw 0.37 and power 0.1; 0.1 and 0.2 are too small, so the step is 0.5.
    const double raw = span / 10;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= raw) {
            return m * power;
        }
    }
    // Reached only if rounding in the logarithm or power leaves 10 * power just below raw.
    return 10 * power;
}

struct Panel {
    std::string label;
    std::vector<double> values;
    double scale;  // the value drawn at the panel's top edge
    std::string colour;
};

// `frames` is the length of the shared time axis and may exceed the number of values; `top` is the
// y of the panel's upper edge.
void DrawPanel(std::string &svg, const Panel &p, int top, std::size_t frames, double seconds) {
    const double mid = top + kPanelHeight / 2.0;
    svg += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(top - 8) +
           "\" font-size=\"14\">" + Escape(p.label) + "</text>\n";
    svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(top) + "\" width=\"" +
           std::to_string(kPlotWidth) + "\" height=\"" + std::to_string(kPanelHeight) +
           "\" fill=\"white\" stroke=\"#444\"/>\n";
    // Amplitude axis: -scale, 0, +scale, and halves, with grid lines.
    for (const double f : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
        // SVG's y grows downwards, hence the minus: with top at 50, mid is 140 and f = 1 lands on
        // 50.
        const double y = mid - f * kPanelHeight / 2.0;
        svg += "<line x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
               std::to_string(kLeft + kPlotWidth) + "\" y1=\"" + Fixed(y, 1) + "\" y2=\"" +
               Fixed(y, 1) + "\" stroke=\"#ddd\"/>\n";
        const double value = f * p.scale;
        svg += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + Fixed(y + 4, 1) +
               "\" font-size=\"11\" text-anchor=\"end\">" + Fixed(value, 0) + "</text>\n";
    }
    // Time ticks.
    const double step = NiceStep(seconds);
    // Enough decimals to show one step: 0.5 needs 1, 0.02 needs 2, and whole steps need none.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    // The small allowance keeps the last tick when repeated adding overshoots the end by a
    // rounding error. A zero duration draws no ticks, which also avoids dividing by it.
    for (double t = 0; seconds > 0 && t <= seconds + step * 1e-9; t += step) {
        const double x = kLeft + t / seconds * kPlotWidth;
        svg += "<line x1=\"" + Fixed(x, 1) + "\" x2=\"" + Fixed(x, 1) + "\" y1=\"" +
               std::to_string(top + kPanelHeight) + "\" y2=\"" +
               std::to_string(top + kPanelHeight + 5) + "\" stroke=\"#444\"/>\n";
        svg += "<text x=\"" + Fixed(x, 1) + "\" y=\"" + std::to_string(top + kPanelHeight + 18) +
               "\" font-size=\"11\" text-anchor=\"middle\">" + Fixed(t, decimals) + "</text>\n";
    }
    // With nothing to draw, the panel keeps its frame and axes.
    if (frames == 0 || p.values.empty() || p.scale <= 0) {
        return;
    }
    // The envelope: the largest and smallest value of each pixel column.
    std::string upper;
    std::string lower;
    const std::size_t n = std::min(p.values.size(), frames);
    // Never more columns than values, so every column has at least one.
    const int columns = static_cast<int>(std::min<std::size_t>(kPlotWidth, n));
    std::vector<std::string> bottom;
    for (int c = 0; c < columns; ++c) {
        // Integer division splits the values into adjoining runs without gaps or overlap: 2000
        // values over 900 columns give 0 to 2, then 2 to 4, the end not included.
        const std::size_t from = n * c / columns;
        const std::size_t to = std::max(from + 1, n * (c + 1) / columns);
        double lo = p.values[from];
        double hi = lo;
        for (std::size_t i = from; i < to; ++i) {
            lo = std::min(lo, p.values[i]);
            hi = std::max(hi, p.values[i]);
        }
        // Placed by its share of `frames`, not by column number, so a recording half as long as
        // the other fills only the left half.
        const double x = kLeft + (static_cast<double>(from) / frames) * kPlotWidth;
        const auto y = [&](double v) {
            // Values beyond the scale are held at the panel's edge.
            return Fixed(mid - std::clamp(v / p.scale, -1.0, 1.0) * kPanelHeight / 2.0, 1);
        };
        upper += Fixed(x, 1) + "," + y(hi) + " ";
        bottom.push_back(Fixed(x, 1) + "," + y(lo) + " ");
    }
    // The lower edge is added from right to left, so that after the upper edge the points run once
    // around the outline and the polygon does not cross itself.
    for (auto it = bottom.rbegin(); it != bottom.rend(); ++it) {
        lower += *it;
    }
    svg += "<polygon points=\"" + upper + lower + "\" fill=\"" + p.colour + "\" stroke=\"" +
           p.colour + "\" stroke-width=\"0.6\"/>\n";
}

}  // namespace

std::string PlotComparison(const reader::PcmAudio &input, const reader::PcmAudio &rendition,
                           const std::string &title) {
    const std::vector<double> in = Channel0(input);
    const std::vector<double> out = Channel0(rendition);
    const std::size_t frames = std::max(in.size(), out.size());
    // One rate serves both recordings, with the input's used when the rendition has none; frames
    // are matched by index, without resampling.
    const std::uint32_t rate = rendition.rate != 0 ? rendition.rate : input.rate;
    const double seconds = rate == 0 ? 0.0 : static_cast<double>(frames) / rate;
    // The difference covers only the frames both recordings have.
    std::vector<double> diff(std::min(in.size(), out.size()));
    double largest = 0;
    for (std::size_t i = 0; i < diff.size(); ++i) {
        diff[i] = out[i] - in[i];
        largest = std::max(largest, std::fabs(diff[i]));
    }
    // NiceStep divides by ten, so multiplying first rounds the largest difference itself up: 37
    // gives a scale of 50. Identical recordings get 1, which keeps the scale above zero.
    const double diffScale = largest > 0 ? NiceStep(largest * 10) : 1;
    const std::string channel = input.channels == 2 ? " (left channel)" : "";
    const Panel panels[] = {
        {"Input" + channel + ", 16-bit sample value", in, 32768, "#1f5fa8"},
        {"Device rendition" + channel + ", 16-bit sample value", out, 32768, "#b8461b"},
        {"Difference (rendition minus input), scaled to +/-" + Fixed(diffScale, 0), diff, diffScale,
         "#3a7d2c"},
    };
    // 770 in all; the last 60 hold the bottom panel's tick labels and the axis caption.
    const int height = kTop + 3 * kPanelHeight + 2 * kGap + 60;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
           "\" height=\"" + std::to_string(height) + "\" font-family=\"sans-serif\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fafafa\"/>\n";
    svg += "<text x=\"" + std::to_string(kWidth / 2) +
           "\" y=\"24\" font-size=\"16\" "
           "text-anchor=\"middle\">" +
           Escape(title) + "</text>\n";
    for (int i = 0; i < 3; ++i) {
        // The panels start at 50, 290 and 530.
        DrawPanel(svg, panels[i], kTop + i * (kPanelHeight + kGap), frames, seconds);
    }
    svg += "<text x=\"" + std::to_string(kLeft + kPlotWidth / 2) + "\" y=\"" +
           std::to_string(height - 12) +
           "\" font-size=\"13\" text-anchor=\"middle\">time (seconds)</text>\n";
    svg += "</svg>\n";
    return svg;
}

}  // namespace orucnv::output
