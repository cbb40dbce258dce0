/*
 * Serves rows of pixel memory as a libvips image while other threads still write them. Writers
 * report progress per band through publish or fail, and wait_for_rows blocks the image's generate
 * callback until the counts cover the region it must copy. The atomic counts are the only
 * synchronisation, so divide must run before any writer or reader starts.
 */
#include "picture_fitter/arriving_rows.h"

#include <algorithm>
#include <cstring>

namespace kobaro::fitter {

namespace {

int generate(VipsRegion* region, void*, void* rows_pointer, void*, gboolean*) {
  auto& rows = *static_cast<ArrivingRows*>(rows_pointer);
  const VipsRect& area = region->valid;
  if (!rows.wait_for_rows(area.top, area.top + area.height)) {
    vips_error("kobaro", "the rows this picture is made of could not be made");
    return -1;
  }
  const std::size_t pixel_bytes = VIPS_IMAGE_SIZEOF_PEL(region->im);
  for (int y = area.top; y < area.top + area.height; ++y) {
    std::memcpy(VIPS_REGION_ADDR(region, area.left, y), rows.row(y) + area.left * pixel_bytes,
                std::size_t(area.width) * pixel_bytes);
  }
  return 0;
}

}  // namespace

ArrivingRows::ArrivingRows(std::uint8_t* pixels, int height, std::size_t row_bytes)
    : pixels_(pixels), height_(height), row_bytes_(row_bytes), bands_(1) {
  bands_[0].bottom = height;
}

// Replaces the bands and so resets their counts. With 100 rows, units of 16 and 3 bands there are
// 7 units, giving rows 0–32, 32–64 and 64–100; the last bottom is cut to the height.
void ArrivingRows::divide(int unit_rows, unsigned count) {
  const int units = (height_ + unit_rows - 1) / unit_rows;
  count = std::max(1u, std::min(count, unsigned(units)));
  bands_ = std::vector<Band>(count);
  for (unsigned b = 0; b < count; ++b) {
    bands_[b].top = int(b * unsigned(units) / count) * unit_rows;
    bands_[b].bottom = std::min(height_, int((b + 1) * unsigned(units) / count) * unit_rows);
  }
}

void ArrivingRows::publish(std::size_t band, int rows) {
  std::atomic<int>& written = bands_[band].written;
  int seen = written.load(std::memory_order_relaxed);
  // A plain store could overwrite kFailed and hide the failure; the loop gives up once it sees it.
  // Release order makes the pixels visible to a reader that acquires this count.
  while (seen != kFailed && !written.compare_exchange_weak(seen, rows, std::memory_order_release)) {
  }
  written.notify_all();
}

void ArrivingRows::fail() {
  for (Band& band : bands_) {
    band.written.store(kFailed, std::memory_order_release);
    band.written.notify_all();
  }
}

bool ArrivingRows::wait_for_rows(int top, int bottom) {
  for (Band& band : bands_) {
    if (band.bottom <= top || band.top >= bottom) continue;
    // Counted from the band's top: rows 20 to 50 need 18 rows of a band covering 32 to 64.
    const int needed = std::min(bottom, band.bottom) - band.top;
    for (int written = band.written.load(std::memory_order_acquire); written < needed;
         written = band.written.load(std::memory_order_acquire)) {
      // Failure replaces the count, so even rows written earlier are refused afterwards.
      if (written == kFailed) return false;
      band.written.wait(written, std::memory_order_acquire);
    }
  }
  return true;
}

bool ArrivingRows::image(VipsImage* like, std::shared_ptr<void> owner, Image& out) {
  Image image(vips_image_new());
  // The header is copied, not linked: libvips tells every image upstream of a finished
  // computation to give back its buffers, and a sequential loader upstream that is still being
  // read by the computation writing these rows would then restart and fail it.
  vips_image_init_fields(image.get(), like->Xsize, like->Ysize, like->Bands, like->BandFmt,
                         like->Coding, like->Type, like->Xres, like->Yres);
  gchar** fields = vips_image_get_fields(like);
  for (gchar** field = fields; *field != nullptr; ++field) {
    if (vips_image_get_typeof(image.get(), *field) != 0) continue;  // a header field, set above
    GValue value = G_VALUE_INIT;
    if (vips_image_get(like, *field, &value) == 0) {
      vips_image_set(image.get(), *field, &value);
      g_value_unset(&value);
    }
  }
  g_strfreev(fields);
  if (vips_image_pipelinev(image.get(), VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
      vips_image_generate(image.get(), nullptr, generate, nullptr, this, nullptr) != 0) {
    return false;
  }
  // The generate callback holds only a raw pointer to this object, so the image carries a heap
  // copy of the owner, deleted when the image is finalised.
  g_object_set_data_full(G_OBJECT(image.get()), "kobaro-arriving-rows",
                         new std::shared_ptr<void>(std::move(owner)),
                         [](gpointer held) { delete static_cast<std::shared_ptr<void>*>(held); });
  out = std::move(image);
  return true;
}

}  // namespace kobaro::fitter
