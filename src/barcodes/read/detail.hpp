// Internals of the reading engine, shared between its files and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "barcodes/read/read.hpp"

namespace barcodes::detail {

// An integer rectangle: min inclusive, max exclusive.
struct Rect {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    int width() const { return maxX - minX; }
    int height() const { return maxY - minY; }
    bool empty() const { return maxX <= minX || maxY <= minY; }
    Rect intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

// A read-only view of 8-bit gray pixels; (x, y) lies at
// (y - minY) * stride + (x - minX).
struct GrayView {
    const std::uint8_t* data = nullptr;
    int minX = 0, minY = 0, width = 0, height = 0, stride = 0;
    Rect bounds() const { return {minX, minY, minX + width, minY + height}; }
    std::uint8_t at(int x, int y) const { return data[(y - minY) * stride + (x - minX)]; }
    // The part inside r (clipped to the bounds), sharing the pixels.
    GrayView sub(const Rect& r) const;
};

// An owned 8-bit gray image.
struct GrayImage {
    int minX = 0, minY = 0, width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> pix;

    GrayImage() = default;
    GrayImage(int w, int h, std::uint8_t fill = 0);
    GrayView view() const { return {pix.data(), minX, minY, width, height, stride}; }
    std::uint8_t& at(int x, int y) { return pix[(y - minY) * stride + (x - minX)]; }
    std::uint8_t at(int x, int y) const { return pix[(y - minY) * stride + (x - minX)]; }
    Rect bounds() const { return {minX, minY, minX + width, minY + height}; }
};

// ---- intake

// The first steps of DecodeImageBytesWith: the size limits, the format from
// the header and the decoded pixels, colour already made gray (Gray or Luma
// one byte a pixel; the Picture's origin is a GIF frame's position).
base::Result<Picture, InputError> loadPicture(const std::string& data);

// ---- preprocessing

GrayImage toGray(const Picture& img);
// toGray's conversion of colour pixels, one row at a time: n pixels of four
// (RGBA, not premultiplied) or three (RGB, opaque) bytes become n gray bytes.
// Decoders use it to deliver gray rows without keeping a colour image.
void grayRowRGBA(const std::uint8_t* src, int n, std::uint8_t* out);
void grayRowRGB(const std::uint8_t* src, int n, std::uint8_t* out);
GrayImage shrink(const GrayView& img, int k);
GrayImage scale2x(const GrayView& img);
GrayImage invert(const GrayView& img);
GrayImage gaussian(const GrayView& img, double sigma);
GrayImage unsharp(const GrayView& img, double sigma, double amount);
GrayImage withQuietZone(const GrayView& img);

// ---- point mappers

struct pointMapper {
    virtual ~pointMapper() = default;
    virtual Point point(double x, double y) const = 0;
};

struct frame final : pointMapper {
    double ox = 0, oy = 0, f = 1;
    frame() = default;
    frame(double ox_, double oy_, double f_) : ox(ox_), oy(oy_), f(f_) {}
    Point point(double x, double y) const override;
    frame crop(double atX, double atY) const { return {ox + atX * f, oy + atY * f, f}; }
    frame scaled(double s) const { return {ox, oy, f / s}; }
    Point inverse(Point p) const;
};

struct shifted final : pointMapper {
    const pointMapper& m;
    double dx, dy;
    shifted(const pointMapper& m_, double dx_, double dy_) : m(m_), dx(dx_), dy(dy_) {}
    Point point(double x, double y) const override { return m.point(x + dx, y + dy); }
};

// ---- one reading pass

enum readerSet : int {
    setAll = 0,
    setDataMatrixAztec = 1,
    setOneD = 2,
    setSingleMatrix = 3,
    setMatrix = 4,
    setLinear = 5,
};

readerSet firstReaders(int family);

std::string typeOfFormat(int zxingFormat);
bool isLinear(std::string_view type);

// One reading pass. border: the width of the white border that the caller
// added around the image (its 1-D readers read the image inside it).
std::vector<Decoded> decodeOnce(const GrayView& img, const pointMapper& mapper, readerSet set,
                                int border = 0);
base::Result<std::vector<Decoded>, InputError> decodeAll(const Picture& img, DecodeOptions opts);

// ---- scene search

std::vector<Decoded> decodeScene(const GrayView& img, const frame& fr, int family);
std::vector<Decoded> decodePart(const GrayView& img, const Rect& r, const frame& fr, readerSet set);
std::vector<Rect> matrixCandidates(const GrayView& img);
std::vector<Rect> areaBoxes(const std::vector<bool>& marked, int cw, int ch, int cell, Point origin);
std::vector<bool> dilate(const std::vector<bool>& m, int w, int h, int r);
bool alreadyFound(const std::vector<Decoded>& found, const Rect& r, const frame& fr, readerSet set);
std::vector<Decoded> merge(std::vector<Decoded> found, const std::vector<Decoded>& more);
std::vector<Decoded> decodeLinearRest(const GrayView& img, const frame& fr, std::vector<Decoded> found);
void paintOverLinear(GrayImage& img, const std::vector<Point>& pts);
std::vector<Decoded> dropInside2D(const std::vector<Decoded>& found);

// ---- curved surfaces

struct cylinderGuess {
    double span, turn, tilt;  // degrees
};

struct cylinder {
    double cx = 0, r = 0, turn = 0, tilt = 0, thetaL = 0, thetaR = 0;
    int top = 0, height = 0;
};

struct cylinderMapper final : pointMapper {
    cylinder c;
    frame fr;
    cylinderMapper(const cylinder& c_, const frame& fr_) : c(c_), fr(fr_) {}
    Point point(double u, double v) const override;
};

struct PointF {
    double x, y;
};

const std::vector<cylinderGuess>& cylinderGuesses();
const std::vector<cylinderGuess>& surfaceGuesses(int surface);

cylinder fitCylinder(const Rect& box, const Rect& win, const cylinderGuess& g);
PointF source(const cylinder& c, double u, double v);
bool unwrap(const cylinder& c, const GrayView& img, GrayImage& out);
std::vector<Decoded> decodeCurved(const GrayView& img, const frame& fr, DecodeOptions opts);

}  // namespace barcodes::detail
