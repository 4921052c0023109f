// The ISA port bus: devices claim port ranges through owning handles.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

namespace pc {

struct port_bus;

struct port_handlers {
    std::function<uint8_t(uint16_t port)> read8;                 // absent: reads FFh
    std::function<void(uint16_t port, uint8_t value)> write8;    // absent: ignored
    // Optional 16-bit data-port paths (IDE data register); absent: two byte accesses.
    std::function<uint16_t(uint16_t port)> read16;
    std::function<void(uint16_t port, uint16_t value)> write16;
    // Optional block paths (a string instruction on the data port); absent: one
    // 16-bit access per word.
    std::function<void(uint16_t port, uint16_t* words, size_t count)> read_block16;
    std::function<void(uint16_t port, const uint16_t* words, size_t count)> write_block16;
    // How many word accesses in a row from now on change nothing but the data
    // (reads, or writes when to_device); absent: none.
    std::function<size_t(uint16_t port, bool to_device)> quiet_words;
};

// Unregisters its range when destroyed.
class port_handle {
public:
    port_handle() = default;
    port_handle(port_bus* bus, uint64_t id) : bus_(bus), id_(id) {}
    port_handle(port_handle&& o) noexcept : bus_(o.bus_), id_(o.id_) { o.bus_ = nullptr; }
    port_handle& operator=(port_handle&& o) noexcept;
    port_handle(const port_handle&) = delete;
    port_handle& operator=(const port_handle&) = delete;
    ~port_handle() { release(); }
    void release();
    bool active() const { return bus_ != nullptr; }

private:
    port_bus* bus_ = nullptr;
    uint64_t id_ = 0;
};

struct port_bus {
    // Claims [base, base+count). A device that decodes 10 address bits passes
    // decode_bits = 10 and then also answers at every alias (base | 0400h, ...).
    [[nodiscard]] port_handle claim(uint16_t base, uint16_t count, port_handlers h, unsigned decode_bits = 16);
    void release(uint64_t id);

    uint8_t read8(uint16_t port);
    void write8(uint16_t port, uint8_t value);
    uint16_t read16(uint16_t port);
    void write16(uint16_t port, uint16_t value);
    void read_block16(uint16_t port, uint16_t* words, size_t count);
    void write_block16(uint16_t port, const uint16_t* words, size_t count);
    size_t quiet_words(uint16_t port, bool to_device);

private:
    struct range {
        uint64_t id;
        uint16_t base;
        uint16_t count;
        uint16_t decode_mask;  // FFFFh for a full decode, 03FFh for a 10-bit device
        port_handlers handlers;
    };
    using port_map = std::array<range*, 0x10000>;
    std::list<range> ranges_;  // newest first: later registrations win where ranges overlap
    uint64_t next_id_ = 1;
    // The range answering at each port, kept up to date by claim and release so
    // that an access costs one look-up however many devices are attached.
    std::unique_ptr<port_map> owner_ = std::make_unique<port_map>();

    range* find(uint16_t port) const { return (*owner_)[port]; }
    void refill(const range& r);
    static bool answers(const range& r, uint32_t port);
    // Calls fn for every port at which r answers, aliases included.
    template <typename Fn>
    static void for_each_port(const range& r, Fn fn);
};

}  // namespace pc
