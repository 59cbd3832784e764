#pragma once

#include <QString>
#include <memory>

class Screen;

// Hears of every change a technician makes to a screening record (a
// rating, a check state) before the record takes it, and of every save the
// database accepted. The station installs its work journal here; without
// one (model tests) records change as before.
class RecordChanges {
public:
    virtual ~RecordChanges() = default;
    // `field` is the rating's column or the check's column ("STATUS_IMAGE"),
    // `value` what it becomes, `stored` what the database holds as far as
    // the record knows. Throws when the change cannot be kept; the record
    // then stays as it was.
    virtual void changing(const Screen& record, const QString& field, const QString& value,
                          const QString& stored) = 0;
    virtual void saved(const Screen& record) = 0;

    // The installed listener, or nullptr.
    static RecordChanges* installed();
    // Installs a listener (nullptr: none) and returns the previous one.
    static std::unique_ptr<RecordChanges> install(std::unique_ptr<RecordChanges> listener);
};
