#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace quorvel {

// The state and rules of one dialog, without a widget: what a table's cell
// or toolbar opens (a batch dialog, a search, a service form). Tests drive
// the model directly; the UI shows it in the form registered for its name.
class DialogModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The form's name in the system ("frmExtBatch", ...): the UI's form
    // registered under this name shows the model.
    virtual QString formName() const = 0;

    // The model is done (its work ended, or the operator may no longer use
    // it): its form closes.
    void requestClose() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void closeRequested();
};

// Opening dialogs from core, as UiServices does for message boxes: the UI
// registers one factory per form name; core asks open(model) and never sees
// a widget. A form holds its model (shared) while it is open.
class DialogServices {
public:
    using Factory = std::function<void(std::shared_ptr<DialogModel> model)>;

    void registerForm(const QString& formName, Factory factory);
    bool hasForm(const QString& formName) const { return m_factories.contains(formName); }
    // Shows the model's form; false (and a log line) when none is registered.
    bool open(std::shared_ptr<DialogModel> model) const;

private:
    QHash<QString, Factory> m_factories;
};

} // namespace quorvel
