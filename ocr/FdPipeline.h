// The end of libqpdf's output pipeline: the bytes go to a descriptor in large writes, and the
// errno of a failed write is kept, so that a full disk is told from other failures.
//
// It never throws: libqpdf finishes its pipelines from destructors, where an exception would end
// the program. After a failure it writes nothing more; whoever drives the writer asks FailedErrno
// when the writer is done.
#pragma once

#include <qpdf/Pipeline.hh>

#include <string>

class CFdPipeline : public Pipeline {
public:
    explicit CFdPipeline(int fd);

    void write(unsigned char const* pby, size_t cb) override;
    void finish() override;

    int FailedErrno() const { return m_iErrno; }   // 0 while every write succeeded

private:
    void Send();

    int m_fd;
    std::string m_strHeld;   // written to the descriptor when it is full or at finish
    int m_iErrno = 0;
};
