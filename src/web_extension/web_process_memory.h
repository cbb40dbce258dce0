#pragma once

namespace kobaro {

// Makes the web process hand large buffers back to the system when they are freed.
void return_large_buffers_to_system();

}  // namespace kobaro
