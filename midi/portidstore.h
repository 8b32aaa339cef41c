#pragma once
// Where the port tables keep their port-name and port-id lists between
// refreshes. The editor uses NullPortIdStore, which reads empty and keeps
// nothing, so every refresh hands out new ids; MemoryPortIdStore keeps the
// lists in memory (tests use it to exercise the merge of stored ids).

#include <QMap>
#include <QString>
#include <QStringList>

class PortIdStore
{
public:
    virtual ~PortIdStore();
    virtual bool contains(const QString &key) const = 0;
    virtual QStringList value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QStringList &list) = 0;
};

class NullPortIdStore : public PortIdStore
{
public:
    bool contains(const QString &key) const override;
    QStringList value(const QString &key) const override;
    void setValue(const QString &key, const QStringList &list) override;
};

class MemoryPortIdStore : public PortIdStore
{
public:
    bool contains(const QString &key) const override;
    QStringList value(const QString &key) const override;
    void setValue(const QString &key, const QStringList &list) override;

private:
    QMap<QString, QStringList> m_values;
};
