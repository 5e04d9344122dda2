"""A storage card served by FUSE, run with Debian's python (python3-fusepy):

    /usr/bin/python3 fuse_card.py MOUNT_POINT --reports=BYTES [--pool=BYTES]
        [--unreadable=FROM:TO] [--flipped=FROM:TO] [--slow-writes=SECONDS [--small=BYTES]]

Folders and files as any file system has them; each 4 KiB block of file data gets the
card's next position when first written, and lands in a pool of --pool bytes at that
position modulo the pool: a card that reports --reports bytes and holds only --pool wraps,
so data written past the pool overwrites the oldest (a counterfeit card). Reading a block
whose position lies in --unreadable fails with EIO; in --flipped, it comes back with one
bit changed (bit 3 of its byte 100); positions are card bytes, FROM included, TO not. A
write smaller than --small (64 KiB) waits --slow-writes first (a slow card). Served with
direct_io, so the page cache never answers for the card.
"""
import argparse
import errno
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations

BLOCK = 4096


def span(text):
    start, _, end = text.partition(":")
    return int(start), int(end)


class Node:
    def __init__(self, mode):
        self.mode = mode
        self.blocks = {}  # block index in the file: card position (a block number)
        self.size = 0
        self.children = {} if stat.S_ISDIR(mode) else None
        self.times = (time.time(), time.time())


class Card(Operations):
    def __init__(self, reports, pool, unreadable, flipped, slow, small):
        self.reports_blocks = reports // BLOCK
        self.pool_blocks = max(1, pool // BLOCK)
        self.pool = bytearray(self.pool_blocks * BLOCK)
        self.next_position = 0
        self.used = 0
        self.unreadable = tuple(p // BLOCK for p in unreadable) if unreadable else None
        self.flipped = tuple(p // BLOCK for p in flipped) if flipped else None
        self.slow, self.small = slow, small
        self.root = Node(stat.S_IFDIR | 0o755)
        self.lock = threading.Lock()

    def _find(self, path):
        node = self.root
        for part in filter(None, path.split("/")):
            if node.children is None or part not in node.children:
                raise FuseOSError(errno.ENOENT)
            node = node.children[part]
        return node

    def _parent(self, path):
        head, _, name = path.rstrip("/").rpartition("/")
        parent = self._find(head or "/")
        if parent.children is None:
            raise FuseOSError(errno.ENOTDIR)
        return parent, name

    def getattr(self, path, fh=None):
        node = self._find(path)
        return {"st_mode": node.mode, "st_nlink": 2 if node.children is not None else 1,
                "st_size": node.size, "st_blocks": len(node.blocks) * (BLOCK // 512),
                "st_atime": node.times[0], "st_mtime": node.times[1], "st_ctime": node.times[1],
                "st_uid": 0, "st_gid": 0, "st_blksize": BLOCK}

    def readdir(self, path, fh):
        return [".", ".."] + list(self._find(path).children)

    def mkdir(self, path, mode):
        with self.lock:
            parent, name = self._parent(path)
            if name in parent.children:
                raise FuseOSError(errno.EEXIST)
            parent.children[name] = Node(stat.S_IFDIR | mode)

    def rmdir(self, path):
        with self.lock:
            parent, name = self._parent(path)
            node = self._find(path)
            if node.children is None:
                raise FuseOSError(errno.ENOTDIR)
            if node.children:
                raise FuseOSError(errno.ENOTEMPTY)
            del parent.children[name]

    def create(self, path, mode, fi=None):
        with self.lock:
            parent, name = self._parent(path)
            if name not in parent.children:
                parent.children[name] = Node(stat.S_IFREG | (mode & 0o7777))
        return 0

    def open(self, path, flags):
        self._find(path)
        return 0

    def _drop(self, node, keep_blocks):
        for index in [i for i in node.blocks if i >= keep_blocks]:
            del node.blocks[index]
            self.used -= 1

    def unlink(self, path):
        with self.lock:
            parent, name = self._parent(path)
            node = self._find(path)
            if node.children is not None:
                raise FuseOSError(errno.EISDIR)
            self._drop(node, 0)
            del parent.children[name]

    def rename(self, old, new):
        with self.lock:
            node = self._find(old)
            old_parent, old_name = self._parent(old)
            new_parent, new_name = self._parent(new)
            if new_name in new_parent.children:
                self._drop(new_parent.children[new_name], 0)
            new_parent.children[new_name] = node
            del old_parent.children[old_name]

    def truncate(self, path, length, fh=None):
        with self.lock:
            node = self._find(path)
            self._drop(node, (length + BLOCK - 1) // BLOCK)
            node.size = length

    def _block(self, position):
        at = (position % self.pool_blocks) * BLOCK
        return at, self.pool[at:at + BLOCK]

    @staticmethod
    def _within(position, limits):
        return limits is not None and limits[0] <= position < limits[1]

    def read(self, path, size, offset, fh):
        with self.lock:
            node = self._find(path)
            size = max(0, min(size, node.size - offset))
            out = bytearray()
            while len(out) < size:
                index, inside = divmod(offset + len(out), BLOCK)
                take = min(BLOCK - inside, size - len(out))
                position = node.blocks.get(index)
                if position is None:
                    out += bytes(take)
                    continue
                if self._within(position, self.unreadable):
                    raise FuseOSError(errno.EIO)
                data = bytearray(self._block(position)[1])
                if self._within(position, self.flipped):
                    data[100] ^= 0x08
                out += data[inside:inside + take]
            return bytes(out)

    def write(self, path, data, offset, fh):
        if self.slow and len(data) < self.small:
            time.sleep(self.slow)
        with self.lock:
            node = self._find(path)
            done = 0
            while done < len(data):
                index, inside = divmod(offset + done, BLOCK)
                take = min(BLOCK - inside, len(data) - done)
                position = node.blocks.get(index)
                if position is None:
                    if self.used >= self.reports_blocks:
                        if done:
                            break
                        raise FuseOSError(errno.ENOSPC)
                    position = node.blocks[index] = self.next_position
                    self.next_position += 1
                    self.used += 1
                    at, old = self._block(position)
                    old = bytes(BLOCK)
                else:
                    at, old = self._block(position)
                block = bytearray(old)
                block[inside:inside + take] = data[done:done + take]
                self.pool[at:at + BLOCK] = block
                done += take
            node.size = max(node.size, offset + done)
            node.times = (node.times[0], time.time())
            return done

    def statfs(self, path):
        free = self.reports_blocks - self.used
        return {"f_bsize": BLOCK, "f_frsize": BLOCK, "f_blocks": self.reports_blocks, "f_bfree": free,
                "f_bavail": free, "f_files": 1 << 20, "f_ffree": 1 << 20, "f_favail": 1 << 20,
                "f_namemax": 255}

    def utimens(self, path, times=None):
        node = self._find(path)
        node.times = times or (time.time(), time.time())

    def chmod(self, path, mode):
        node = self._find(path)
        node.mode = (node.mode & ~0o7777) | (mode & 0o7777)

    def chown(self, path, uid, gid):
        pass

    def fsync(self, path, datasync, fh):
        return 0

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mount_point")
    parser.add_argument("--reports", type=int, required=True)
    parser.add_argument("--pool", type=int)
    parser.add_argument("--unreadable", type=span)
    parser.add_argument("--flipped", type=span)
    parser.add_argument("--slow-writes", type=float, default=0.0)
    parser.add_argument("--small", type=int, default=64 << 10)
    args = parser.parse_args()
    card = Card(args.reports, args.pool or args.reports, args.unreadable, args.flipped, args.slow_writes,
                args.small)
    FUSE(card, args.mount_point, foreground=True, nothreads=True, direct_io=True, big_writes=True,
         max_write=1 << 20, fsname="storage-bed-card", subtype="card", default_permissions=True)


if __name__ == "__main__":
    sys.exit(main())
