#pragma once
// The base through which a control owns its MemController and uses it
// without knowing RemoteMemAPI.

#include <QString>

class MemAddress;
class MemController;
class RemoteMemAPI;

class MemControllerHelper
{
public:
    MemControllerHelper();
    virtual ~MemControllerHelper();
    MemControllerHelper(const MemControllerHelper &) = delete;
    MemControllerHelper &operator=(const MemControllerHelper &) = delete;

    // The deriving class registers its observer part.
    virtual void registerObserver() = 0;

    // Takes the controller, deleting the one held before. None is ignored,
    // and so is the controller already held (deleting it would leave this
    // helper holding a dangling pointer).
    void setController(MemController *controller);
    // Hands the controller over to the caller; the helper holds none after.
    MemController *takeController();
    MemController *controller() const { return m_controller; }

    // Value forwarders; they need a controller.
    bool setValue(int v);
    bool setString(const QString &text);
    // The fields of the value at the address; 0 when it holds no integer.
    int value() const;
    int maximum() const;
    int minimum() const;
    QString string() const;

    // Address changes; nothing without a controller.
    void setAddress(int bank, int templateIndex, int element, int attribute);
    void setAddressByName(int bank, int templateIndex, int element, const QString &name);
    void setAddressByPath(int bank, int templateIndex, const QString &path);
    void setBankIndex(int bank);
    void setTemplateIndex(int templateIndex);
    void setKnobIndex(int knob);

    const MemAddress *address() const;
    RemoteMemAPI *remoteMemAPI() const;

private:
    MemController *m_controller = nullptr;
};
