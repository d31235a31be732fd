import os
import unittest

import version6

from tests.support import SAMPLE, Version6TestCase, make_tree, read_tree

try:
    import distributed
    import version6.dask
except ImportError:
    distributed = None


def _decode_with_codec(name, data):
    return data.decode(name)


@unittest.skipIf(distributed is None, "Dask's distributed is not installed (Debian: python3-distributed)")
class DaskTest(Version6TestCase):
    """One cluster of two worker processes on loopback for all the tests: it takes seconds to start."""

    @classmethod
    def setUpClass(cls):
        cls.cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                               dashboard_address=None, silence_logs=40)
        cls.client = distributed.Client(cls.cluster)

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.cluster.close()

    def setUp(self):
        super().setUp()
        self.converter = version6.Converter(self.folder, "pairs", 850)
        self.src = os.path.join(self.folder, "data")
        make_tree(self.src, {f"part{i // 10}/file{i:02}.dat": SAMPLE * (i + 1) for i in range(40)})
        make_tree(self.src, {"lone.dat": b"x\xc8", ".v6conv-Ab12Cd": b"leftover"})

    def test_outputs_and_summary_equal_the_process_pool(self):
        for encoding in ("utf-8", "utf-16-be"):
            with self.subTest(encoding=encoding):
                pool = version6.convert_tree(self.src, os.path.join(self.folder, "pool", encoding), self.converter,
                                             workers=2, encoding=encoding)
                dask = version6.dask.convert_tree(self.client, self.src, os.path.join(self.folder, "dask", encoding),
                                                  self.converter, encoding=encoding)
                self.assertEqual(read_tree(os.path.join(self.folder, "dask", encoding)),
                                 read_tree(os.path.join(self.folder, "pool", encoding)))
                self.assertEqual((dask.converted, dask.bytes_read, dask.failed, dask.skipped),
                                 (pool.converted, pool.bytes_read, pool.failed, pool.skipped))
        self.assertEqual(len(dask.failed), 0)  # UTF-16 holds the lone surrogate
        self.assertEqual(len(pool.skipped), 1)

    def test_a_failing_file_is_listed_and_the_plugin_is_removed(self):
        summary = version6.dask.convert_tree(self.client, self.src, os.path.join(self.folder, "out"), self.converter)
        self.assertEqual([os.path.basename(path) for path, _ in summary.failed], ["lone.dat"])
        self.assertEqual(summary.converted, 40)
        plugins = self.client.run(lambda dask_worker: [name for name in dask_worker.plugins if "version6" in name])
        self.assertEqual(list(plugins.values()), [[], []])

    def test_workers_see_the_codecs_registered_here(self):
        self.converter.register("v6-dask-test")
        self.addCleanup(version6.unregister, "v6-dask-test")
        version6.dask.convert_tree(self.client, self.src, os.path.join(self.folder, "out"), self.converter)
        # Registered on each worker while the plugin was there, and still registered there.
        futures = self.client.map(_decode_with_codec, ["v6-dask-test"] * 4, [SAMPLE] * 4, pure=False)
        self.assertEqual(self.client.gather(futures), [self.converter.decode(SAMPLE)] * 4)


if __name__ == "__main__":
    unittest.main()
