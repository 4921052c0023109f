// cdrom.cfg: the CD-ROM drive types the set-up program knows, the driver line
// each needs, and which type was chosen last (CURRENT_ID).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace setup {

constexpr int CDROM_LINE_SIZE = 160;   // one read: 159 characters and the terminator
constexpr int CDROM_NAME_SIZE = 20;    // maker, model
constexpr int CDROM_TEMPLATE_SIZE = 160;
constexpr int CDROM_DRIVER_SIZE = 16;

constexpr int16_t CDROM_DB_NOT_FOUND = -3;
constexpr int16_t CDROM_DB_NO_MEMORY = -2;
constexpr int16_t CDROM_DB_SYNTAX = -1;

enum cdrom_kind : uint16_t { KIND_NONE = 0, KIND_SONY = 1, KIND_PANASONIC = 2, KIND_MITSUMI = 3, KIND_IDE = 4 };

struct cdrom_drive_type {
    char maker[CDROM_NAME_SIZE] = {};
    char model[CDROM_NAME_SIZE] = {};
    char driver_template[CDROM_TEMPLATE_SIZE] = {};  // may hold $ADDR, $IRQ, $DMA; "NONE" for no driver
    char driver_file[CDROM_DRIVER_SIZE] = {};        // lower-cased first word of the template
    uint16_t kind = KIND_NONE;
    uint16_t id = 0;  // 1-based record number
};

struct cdrom_database {
    std::vector<cdrom_drive_type> types;  // in file order; types[i].id == i + 1
    uint16_t current_id = 0;              // CURRENT_ID as read, 0 for none
    uint16_t selected_id = 0;             // chosen on the screens, 0 for none
    uint16_t port = 0x340;                // interface resources chosen on the screens
    int16_t irq = -1;                     // -1 none
    int16_t dma = -1;
};

// Loads "<dir>\cdrom.cfg" ("cdrom.cfg" for an empty dir). Returns the number of
// labels (types + 1, "None" first) and fills labels; 1 and no labels for a
// file without records; 0 when the file ends inside a record; or
// CDROM_DB_NOT_FOUND, CDROM_DB_NO_MEMORY, CDROM_DB_SYNTAX. Except on success
// the database is left empty. Over-long names are cut to their field.
int16_t load_cdrom_database(cdrom_database& db, const char* dir, std::vector<std::string>& labels);

// "None", then "maker  model" per type; nothing when there are no types.
void build_cdrom_labels(const cdrom_database& db, std::vector<std::string>& labels);

// Empties the database and, when given, the label list.
void free_cdrom_database(cdrom_database& db, std::vector<std::string>* labels);

// Rewrites the CURRENT_ID line of "<dir>\cdrom.cfg" with the selected type.
// 0 written; -1 when a file cannot be opened or a write fails; else the DOS
// error of the rename. On failure cdrom.cfg is as it was.
int save_cdrom_current_id(const cdrom_database& db, const char* dir);

// Selects the type with that identifier (none for 0 or an unknown one) and
// returns its interface kind, 0 for none.
uint16_t select_cdrom_type(cdrom_database& db, uint16_t id);

void set_cdrom_resources(cdrom_database& db, uint16_t port, int16_t irq, int16_t dma);
void get_cdrom_resources(const cdrom_database& db, uint16_t& port, int16_t& irq, int16_t& dma);

const cdrom_drive_type* get_selected_cdrom(const cdrom_database& db);
const cdrom_drive_type* find_current_cdrom(const cdrom_database& db);
uint16_t get_current_cdrom_id(const cdrom_database& db);

}  // namespace setup
