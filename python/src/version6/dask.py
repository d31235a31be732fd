"""Trees of files on a Dask cluster (Dask's `distributed`; Debian: python3-distributed).

    with distributed.Client("scheduler:8786") as client:
        summary = version6.dask.convert_tree(client, "/shared/data", "/shared/utf8", converter)

Each worker gets the converter once, through a worker plugin (also a worker that joins later),
and converts the files where it reads them: only paths and outcomes travel through the
scheduler, never the data. The walk runs here, on the client, so the workers must see the tree
under the same paths (a shared file system)."""
import uuid
from typing import Callable, Mapping, Optional

try:
    from distributed import Client, get_worker
    from distributed.diagnostics.plugin import WorkerPlugin
except ImportError as error:  # pragma: no cover - depends on the installation
    raise ImportError("version6.dask needs Dask's distributed package (Debian: python3-distributed)") from error

from version6._files import TreeSummary, _collect, check_output_options, convert_job, plan_tree
from version6._types import FolderPath
from version6._version6 import Converter


class ConverterPlugin(WorkerPlugin):
    """Holds a converter and the output encoding on each worker, and registers there the codecs
    given (a worker process does not see the names registered on the client)."""

    def __init__(self, converter: Converter, encoding: str = "utf-8", errors: str = "strict",
                 codecs: Optional[Mapping[str, Converter]] = None) -> None:
        self.converter = converter
        self.encoding = encoding
        self.errors = errors
        self.codecs = dict(codecs or {})

    def setup(self, worker):
        from version6 import register_codecs
        register_codecs(self.codecs)


def _convert_batch(jobs, plugin_name):
    """Converts a batch of (input, output) paths on this worker: the outcome of each."""
    plugin = get_worker().plugins[plugin_name]
    return [convert_job(plugin.converter, src, dst, plugin.encoding, plugin.errors) for src, dst in jobs]


def convert_tree(client: Client, src: FolderPath, dst: FolderPath, converter: Converter, encoding: str = "utf-8",
                 errors: str = "strict",
                 batches_per_worker: int = 8,
                 progress: Optional[Callable[[str, object], None]] = None) -> TreeSummary:
    """version6.convert_tree on the workers of `client`: every file under `src` into the same name
    under `dst`, as `v6conv -r --out-dir dst src` writes it, and the same summary. The files go
    out in about `batches_per_worker` batches per worker, enough to even out files of unlike
    size with few tasks. `progress(path, outcome)` is called here as each batch comes back. The
    plugin that carries the converter is removed from the workers at the end."""
    from version6 import registered_codecs
    check_output_options(encoding, errors)
    jobs, summary = plan_tree(src, dst)
    if not jobs:
        return summary
    workers = max(1, len(client.scheduler_info()["workers"]))
    size = max(1, -(-len(jobs) // (workers * batches_per_worker)))
    batches = [jobs[i:i + size] for i in range(0, len(jobs), size)]
    name = f"version6-converter-{uuid.uuid4().hex}"
    client.register_worker_plugin(ConverterPlugin(converter, encoding, errors, registered_codecs()), name=name)
    try:
        futures = client.map(_convert_batch, batches, plugin_name=name, pure=False)
        for batch, future in zip(batches, futures):
            _collect(summary, batch, future.result(), progress)
    finally:
        client.unregister_worker_plugin(name)
    return summary
