#pragma once

#include <utility>

#include <vips/vips.h>

namespace kobaro::fitter {

// Owns one reference to a libvips image, so that every early return drops it.
class Image {
 public:
  Image() = default;
  explicit Image(VipsImage* image) : image_(image) {}
  Image(Image&& other) noexcept : image_(std::exchange(other.image_, nullptr)) {}
  Image& operator=(Image&& other) noexcept {
    std::swap(image_, other.image_);
    return *this;
  }
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() {
    if (image_) g_object_unref(image_);
  }

  VipsImage* get() const { return image_; }
  VipsImage* operator->() const { return image_; }
  explicit operator bool() const { return image_ != nullptr; }
  // For libvips' output parameters: the previous image is dropped first.
  VipsImage** out() {
    *this = Image();
    return &image_;
  }

 private:
  VipsImage* image_ = nullptr;
};

// Owns a buffer that libvips allocated for an encoded picture.
struct EncodedBuffer {
  void* data = nullptr;
  size_t length = 0;

  EncodedBuffer() = default;
  EncodedBuffer(EncodedBuffer&& other) noexcept
      : data(std::exchange(other.data, nullptr)), length(std::exchange(other.length, 0)) {}
  EncodedBuffer& operator=(EncodedBuffer&& other) noexcept {
    std::swap(data, other.data);
    std::swap(length, other.length);
    return *this;
  }
  EncodedBuffer(const EncodedBuffer&) = delete;
  EncodedBuffer& operator=(const EncodedBuffer&) = delete;
  ~EncodedBuffer() { g_free(data); }

  void* release() {
    length = 0;
    return std::exchange(data, nullptr);
  }
};

}  // namespace kobaro::fitter
