#include "app/DialogServices.h"

#include "app/Log.h"

namespace quorvel {

void DialogServices::registerForm(const QString& formName, Factory factory)
{
    m_factories.insert(formName, std::move(factory));
}

bool DialogServices::open(std::shared_ptr<DialogModel> model) const
{
    if (!model)
        return false;
    const auto it = m_factories.constFind(model->formName());
    if (it == m_factories.constEnd() || !*it) {
        qCWarning(lcApp).noquote() << "no form registered for" << model->formName() << "; not shown";
        return false;
    }
    (*it)(std::move(model));
    return true;
}

} // namespace quorvel
